#include "builtins/tamber_functions.h"

#include "builtins/digest_builtins.h"
#include "builtins/os_builtins.h"
#include "builtins/shell_builtins.h"
#include "builtins/video.h"
#include "code/builtin_functions.h"
#include "code/internal_builtins.h"
#include "data/async_request.h"
#include "data/ds_builtins.h"
#include "data/sandbox.h"
#include "draw/vertex_builtins.h"
#include "input/input_capture.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <array>
#include <cstdio>

#define TAMBER_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace {

// --- the group's own small members --------------------------------------------------------------

TAMBER_BUILTIN(F_OvlReleaseMode)
{
    (void)result, (void)argc;
    const double on = RValue_GetDoubleArg(args, 0);
    DS_SetReleaseMode(on);
    VertexFunctions_SelectWriters(on < 0.5);
}

TAMBER_BUILTIN(F_AnalyticsEvent)
{
    (void)result, (void)argc;
    (void)RValue_GetStringArg(args, 0);
}

TAMBER_BUILTIN(F_AnalyticsEventExt)
{
    (void)result;
    if (argc < 1)
        return;
    (void)RValue_GetStringArg(args, 0);
    if (argc <= 2)
        return;
    bool wellFormed = true;
    for (int pair = 0; pair < (argc - 1) / 2; ++pair) {
        const RValue& key = args[1 + 2 * pair];
        const RValue& value = args[2 + 2 * pair];
        wellFormed = wellFormed && RValue_Kind(&key) == KIND_STRING && RValue_Kind(&value) == KIND_NUMBER;
    }
    if (!wellFormed)
        Error_Report("malformed analytics parameter must be string, number pair");
}

// Cloud saving: there is no cloud back end on this platform, so nothing is
// sent and no Cloud event follows; the id is the one the next request would take.
bool CloudArguments(int argc, RValue* args)
{
    if (argc != 2) {
        Error_Report("Illegal argument count");
        return false;
    }
    if (RValue_Kind(&args[0]) != KIND_STRING && RValue_Kind(&args[1]) != KIND_STRING) {
        Error_Report("Illegal argument type");
        return false;
    }
    return true;
}

TAMBER_BUILTIN(F_CloudFileSave)
{
    RValue_AssignReal(&result, 0);
    if (!CloudArguments(argc, args))
        return;
    const std::string name = RValue_GetStringArg(args, 0);
    const std::string path = LoadSave_LookupPath(name.c_str(), false);
    if (path.empty()) {
        DebugLogConsole.Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
        return;
    }
    int size = 0;
    uint8_t* data = LoadSave_ReadFile(path.c_str(), &size);
    if (data == nullptr) {
        DebugLogConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    Memory_Free(data);
    RValue_AssignReal(&result, AsyncRequest_NextId());
}

TAMBER_BUILTIN(F_CloudStringSave)
{
    RValue_AssignReal(&result, 0);
    if (CloudArguments(argc, args))
        RValue_AssignReal(&result, AsyncRequest_NextId());
}

TAMBER_BUILTIN(F_CloudSynchronise)
{
    (void)argc, (void)args;
    RValue_AssignReal(&result, AsyncRequest_NextId());
}

TAMBER_BUILTIN(F_ExtensionStubString)
{
    (void)argc, (void)args;
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, "");
}

// --- the stub families --------------------------------------------------------------------------

// Services of other platforms: game code written for any platform finds
// every name. The stub gives 0 or -1 and nothing else happens.
constexpr const char* kPushAchievementStubs[] = {
    "push_local_notification", "push_get_first_local_notification", "push_get_next_local_notification",
    "push_cancel_local_notification", "push_get_application_badge_number", "push_set_application_badge_number",
    "achievement_available", "achievement_post_score", "achievement_post", "achievement_increment",
    "achievement_event", "achievement_login", "achievement_logout", "achievement_reset",
    "achievement_show_achievements", "achievement_show", "achievement_show_leaderboards",
    "achievement_load_friends", "achievement_load_leaderboard", "achievement_get_pic", "achievement_get_info",
    "achievement_load_progress", "achievement_send_challenge", "achievement_get_challenges",
    "achievement_show_challenge_notifications",
};

constexpr const char* kClickableStubs[] = {
    "clickable_add", "clickable_add_ext", "clickable_change", "clickable_change_ext",
    "clickable_delete", "clickable_exists", "clickable_set_style",
};

constexpr const char* kPermissionStubs[] = {"os_request_permission", "os_check_permission"};

constexpr const char* kPhoneTileStubs[] = {
    "winphone_tile_title", "winphone_tile_count", "winphone_tile_back_title", "winphone_tile_back_content",
    "winphone_tile_back_content_wide", "winphone_tile_front_image", "winphone_tile_front_image_small",
    "winphone_tile_front_image_wide", "winphone_tile_back_image", "winphone_tile_back_image_wide",
    "winphone_tile_background_color", "winphone_tile_background_colour", "winphone_tile_icon_image",
    "winphone_tile_small_icon_image", "winphone_tile_wide_content", "winphone_tile_cycle_images",
    "winphone_tile_small_background_image",
};

constexpr const char* kPS4Stubs[] = {
    "ps4_share_screenshot_enable", "ps4_share_video_enable", "ps4_touchpad_mouse_enable",
    "ps4_gamepad_reset_color", "ps4_gamepad_reset_colour",
};

constexpr const char* kXboxOneStubs[] = {
    "xboxone_get_user_count", "xboxone_get_user", "xboxone_get_activating_user", "xboxone_user_is_active",
    "xboxone_user_is_guest", "xboxone_user_is_signed_in", "xboxone_user_is_remote",
    "xboxone_gamedisplayname_for_user", "xboxone_appdisplayname_for_user", "xboxone_user_id_for_user",
    "xboxone_agegroup_for_user", "xboxone_gamerscore_for_user", "xboxone_reputation_for_user",
    "xboxone_user_for_pad", "xboxone_pad_count_for_user", "xboxone_pad_for_user", "xboxone_sponsor_for_user",
    "xboxone_show_account_picker", "xboxone_sprite_add_from_gamerpicture", "xboxone_show_profile_card_for_user",
    "xboxone_verify_string_async", "xboxone_find_controller_for_user", "xboxone_generate_player_session_id",
    "xboxone_set_savedata_user", "xboxone_get_savedata_user", "xboxone_get_file_error", "xboxone_was_terminated",
    "xboxone_is_suspending", "xboxone_is_constrained", "xboxone_suspend", "xboxone_show_help",
    "xboxone_check_privilege", "xboxone_fire_event", "xboxone_get_stats_for_user", "xboxone_stats_setup",
    "xboxone_stats_set_stat_real", "xboxone_stats_set_stat_int", "xboxone_stats_set_stat_string",
    "xboxone_stats_delete_stat", "xboxone_stats_get_stat", "xboxone_stats_get_stat_names",
    "xboxone_stats_add_user", "xboxone_stats_remove_user", "xboxone_stats_flush_user",
    "xboxone_stats_get_leaderboard", "xboxone_stats_get_social_leaderboard", "xboxone_achievements_set_progress",
    "xboxone_get_achievement", "xboxone_streaming_is_enabled", "xboxone_streaming_set_show_controls",
    "xboxone_streaming_get_show_controls", "xboxone_streaming_get_info", "xboxone_set_rich_presence",
    "xboxone_update_recent_players", "xboxone_matchmaking_create", "xboxone_matchmaking_find",
    "xboxone_matchmaking_start", "xboxone_matchmaking_stop", "xboxone_matchmaking_session_get_users",
    "xboxone_matchmaking_session_leave", "xboxone_matchmaking_send_invites",
    "xboxone_matchmaking_set_joinable_session", "xboxone_matchmaking_join_invite",
    "xboxone_matchmaking_join_session", "xboxone_matchmaking_set_find_timeout",
    "xboxone_chat_add_user_to_channel", "xboxone_chat_remove_user_from_channel", "xboxone_chat_set_muted",
    "xboxone_chat_get_muted", "xboxone_chat_add_user", "xboxone_chat_remove_user",
    "xboxone_chat_set_communication_relationship", "xboxone_set_service_configuration_id",
    "xboxone_read_player_leaderboard",
};

constexpr const char* kXboxSeriesStubs[] = {
    "xboxseriesxs_set_high_frame_rate", "xboxseriesxs_get_high_frame_rate",
    "xboxseriesxs_supports_high_frame_rate",
};

constexpr const char* kXboxLiveStubs[] = {
    "xboxlive_get_user_count", "xboxlive_get_user", "xboxlive_get_activating_user", "xboxlive_user_is_active",
    "xboxlive_user_is_guest", "xboxlive_user_is_signed_in", "xboxlive_user_is_signing_in",
    "xboxlive_user_is_remote", "xboxlive_gamedisplayname_for_user", "xboxlive_appdisplayname_for_user",
    "xboxlive_gamertag_for_user", "xboxlive_user_id_for_user", "xboxlive_agegroup_for_user",
    "xboxlive_gamerscore_for_user", "xboxlive_reputation_for_user", "xboxlive_user_for_pad",
    "xboxlive_pad_count_for_user", "xboxlive_pad_for_user", "xboxlive_sponsor_for_user",
    "xboxlive_show_account_picker", "xboxlive_sprite_add_from_gamerpicture", "xboxlive_show_profile_card_for_user",
    "xboxlive_verify_string_async", "xboxlive_generate_player_session_id", "xboxlive_read_player_leaderboard",
    "xboxlive_achievement_show_achievements", "xboxlive_achievement_load_friends",
    "xboxlive_achievement_load_leaderboard", "xboxlive_set_savedata_user", "xboxlive_get_savedata_user",
    "xboxlive_get_file_error", "xboxlive_fire_event", "xboxlive_get_stats_for_user", "xboxlive_stats_setup",
    "xboxlive_stats_set_stat_real", "xboxlive_stats_set_stat_int", "xboxlive_stats_set_stat_string",
    "xboxlive_stats_delete_stat", "xboxlive_stats_get_stat", "xboxlive_stats_get_stat_names",
    "xboxlive_stats_add_user", "xboxlive_stats_remove_user", "xboxlive_stats_flush_user",
    "xboxlive_stats_get_leaderboard", "xboxlive_stats_get_social_leaderboard",
    "xboxlive_achievements_set_progress", "xboxlive_set_rich_presence", "xboxlive_matchmaking_create",
    "xboxlive_matchmaking_find", "xboxlive_matchmaking_start", "xboxlive_matchmaking_stop",
    "xboxlive_matchmaking_session_get_users", "xboxlive_matchmaking_session_leave",
    "xboxlive_matchmaking_send_invites", "xboxlive_matchmaking_set_joinable_session",
    "xboxlive_matchmaking_join_invite", "xboxlive_matchmaking_join_session",
    "xboxlive_matchmaking_set_find_timeout", "xboxlive_chat_add_user_to_channel",
    "xboxlive_chat_remove_user_from_channel", "xboxlive_chat_set_muted", "xboxlive_chat_get_muted",
    "xboxlive_chat_add_user", "xboxlive_chat_remove_user", "xboxlive_chat_set_communication_relationship",
    "xboxlive_set_service_configuration_id",
};

constexpr const char* kUWPStateStubs[] = {
    "uwp_was_terminated", "uwp_is_suspending", "uwp_is_constrained",
    "uwp_suspend", "uwp_show_help", "uwp_check_privilege",
};

// psn_account_id_for_pad has two rows.
constexpr const char* kPSNStubs[] = {
    "psn_save_data_backup", "psn_get_leaderboard_score_range", "psn_default_user_name", "psn_name_for_pad",
    "psn_age_level_for_pad", "psn_account_id_for_pad", "psn_account_id_for_pad", "psn_unlock_trophy",
    "psn_get_trophy_unlock_state", "psn_init_np_libs", "psn_exit_np_libs", "psn_get_leaderboard_score",
    "psn_post_leaderboard_score", "psn_post_leaderboard_score_comment", "psn_check_np_availability",
    "psn_tick_error_dialog", "psn_get_friends_scores", "psn_name_for_user", "psn_default_user",
    "psn_user_for_pad", "psn_matchmaking_create_game_session", "psn_set_content_restriction",
    "psn_load_modules", "psn_get_avatar_url", "psn_get_tus_data", "psn_set_tus_data", "psn_get_tus_variable",
    "psn_set_tus_variable", "psn_delete_tus_data", "psn_content_restriction_add", "psn_mask_profanity",
    "psn_tick", "psn_init_trophy", "psn_init_leaderboard", "psn_np_status", "psn_show_error_dialog",
    "psn_communication_restriction_status", "psn_post_uds_event",
};

constexpr const char* kMatchmakingStubs[] = {
    "matchmaking_reset_create_params", "matchmaking_add_create_param", "matchmaking_session_create",
    "matchmaking_session_get_users", "matchmaking_session_get_owner", "matchmaking_session_set_closed",
    "matchmaking_session_set_open", "matchmaking_session_set_hidden", "matchmaking_reset_find_params",
    "matchmaking_add_find_param", "matchmaking_session_find", "matchmaking_session_join",
    "matchmaking_session_leave", "matchmaking_session_update", "matchmaking_start", "matchmaking_stop",
    "matchmaking_session_invite_start", "matchmaking_send_invites_no_ui", "matchmaking_send_invites",
    "matchmaking_tick_invites", "matchmaking_join_invite",
};

constexpr const char* kMovieRecordingStubs[] = {
    "qvd_start_movie_recording", "qvd_stop_movie_recording", "qvd_pause_movie_recording",
    "qvd_resume_movie_recording",
};

constexpr const char* kPS5Stubs[] = {
    "ps5_share_features_enable", "ps5_share_features_disable", "ps5_gamepad_reset_color",
    "ps5_gamepad_reset_colour", "ps5_gamepad_set_vibration_mode", "ps5_gamepad_set_trigger_effect_off",
    "ps5_gamepad_set_trigger_effect_feedback", "ps5_gamepad_set_trigger_effect_weapon",
    "ps5_gamepad_set_trigger_effect_vibration", "ps5_gamepad_get_trigger_effect_state", "ps5_set_high_frame_rate",
};

constexpr const char* kSwitchStubs[] = {
    "switch_get_operation_mode", "switch_get_performance_mode", "switch_set_performance_config",
    "switch_set_cpu_boost_mode", "switch_get_performance_config", "switch_language_get_desired_language",
    "switch_set_local_network_mode", "switch_controller_vibration_permitted", "switch_controller_show_strap_guide",
    "switch_controller_support_show", "switch_controller_support_set_defaults", "switch_controller_support_set_all",
    "switch_controller_support_set_identification_color", "switch_controller_support_set_identification_colour",
    "switch_controller_support_set_show_explain_text", "switch_controller_support_set_show_identification_colors",
    "switch_controller_support_set_show_identification_colours", "switch_controller_support_set_left_justify",
    "switch_controller_support_set_permit_joycon_dual", "switch_controller_support_set_singleplayer_only",
    "switch_controller_support_set_maintain_connections", "switch_controller_support_set_player_min",
    "switch_controller_support_set_player_max", "switch_controller_support_set_explain_text",
    "switch_controller_support_get_player_count", "switch_controller_support_get_selected_id",
    "switch_controller_joycon_set_holdtype", "switch_controller_joycon_get_holdtype",
    "switch_controller_joycon_left_connected", "switch_controller_joycon_right_connected",
    "switch_controller_set_supported_styles", "switch_controller_get_supported_styles",
    "switch_controller_set_handheld_activation_mode", "switch_controller_get_handheld_activation_mode",
    "switch_controller_vibrate_hd", "switch_controller_acceleration", "switch_controller_angular_velocity",
    "switch_controller_direction", "switch_controller_angle", "switch_controller_is_at_rest",
    "switch_controller_get_sixaxis_handle_count", "switch_controller_set_gyro_zero_drift_mode",
    "switch_controller_get_gyro_zero_drift_mode", "switch_controller_is_sensor_fusion_enabled",
    "switch_controller_enable_sensor_fusion", "switch_controller_set_sensor_fusion_params",
    "switch_controller_get_sensor_fusion_params", "switch_controller_reset_sensor_fusion_params",
    "switch_screenshot_disable", "switch_screenshot_enable", "switch_screenshot_set_orientation",
    "switch_recording_enable", "switch_recording_disable", "switch_save_data_mount", "switch_save_data_commit",
    "switch_save_data_unmount", "switch_theme_set", "switch_add_ssl_certificate", "switch_set_net_autoconnect",
    "switch_accounts_get_accounts", "switch_accounts_get_nickname", "switch_accounts_get_handle",
    "switch_accounts_open_preselected_user", "switch_accounts_open_user", "switch_accounts_close_user",
    "switch_accounts_login_user", "switch_accounts_is_user_open", "switch_accounts_is_user_online",
    "switch_accounts_select_account", "switch_accounts_network_service_available", "switch_irsensor_get_mode",
    "switch_irsensor_set_mode", "switch_accounts_get_netid", "switch_irsensor_common_config_set_all",
    "switch_irsensor_common_config_set_exposure_time", "switch_irsensor_common_config_set_light_target",
    "switch_irsensor_common_config_set_gain", "switch_irsensor_common_config_is_negative_image_used",
    "switch_irsensor_cluster_config_set_defaults", "switch_irsensor_cluster_config_set_window_of_interest",
    "switch_irsensor_cluster_config_set_object_pixel_count_min",
    "switch_irsensor_cluster_config_set_object_pixel_count_max",
    "switch_irsensor_cluster_config_set_object_intensity_min",
    "switch_irsensor_cluster_config_set_external_light_filtering", "switch_irsensor_cluster_create_state_buffer",
    "switch_irsensor_moment_config_set_defaults", "switch_irsensor_moment_config_set_window_of_interest",
    "switch_irsensor_moment_config_set_preprocess", "switch_irsensor_moment_config_set_preprocess_intensity_threshold",
    "switch_irsensor_moment_create_state_buffer", "switch_irsensor_image_config_set_defaults",
    "switch_irsensor_image_config_set_format", "switch_irsensor_image_config_set_orig_format",
    "switch_irsensor_image_config_set_trimming_format", "switch_irsensor_image_config_set_trimming_start",
    "switch_irsensor_image_config_set_external_light_filtering", "switch_irsensor_image_create_state_buffers",
    "switch_irsensor_hand_config_set_mode", "switch_irsensor_hand_create_state_buffers", "switch_bnvib_load",
    "switch_bnvib_unload", "switch_bnvib_get_value", "switch_bnvib_is_looping", "switch_bnvib_get_loop_end_position",
    "switch_bnvib_get_loop_interval", "switch_bnvib_get_loop_start_position", "switch_bnvib_get_length",
    "switch_bnvib_get_sampling_rate", "switch_matchmaking_start", "switch_matchmaking_stop",
    "switch_matchmaking_session_create", "switch_matchmaking_session_leave", "switch_matchmaking_session_find",
    "switch_matchmaking_session_join", "switch_matchmaking_session_autojoin", "switch_gameserver_login_user",
    "switch_gameserver_logout_user",
    "switch_controller_get_default joycon_assignment", // registered with a blank, as it always was
    "switch_controller_set_default_joycon_assignment", "switch_controller_start_lr_assignment",
    "switch_controller_stop_lr_assignment", "switch_leaderboard_get_scores", "switch_leaderboard_post_score",
    "switch_leaderboard_post_common_data", "switch_error_show_os_code", "switch_error_get_os_code_info",
    "switch_error_begin", "switch_error_end", "switch_error_set_application_code", "switch_error_set_dialog_message",
    "switch_error_set_fullscreen_message", "switch_error_set_language_code", "switch_free_communication_start",
    "switch_free_communication_end", "switch_free_communication_available", "switch_check_profanity",
    "switch_mask_profanity",
};

constexpr const char* kWin8Names[] = {
    "win8_livetile_tile_notification", "win8_livetile_tile_clear", "win8_livetile_badge_notification",
    "win8_livetile_badge_clear", "win8_livetile_queue_enable", "win8_appbar_enable", "win8_appbar_add_element",
    "win8_appbar_remove_element", "win8_share_image", "win8_share_screenshot", "win8_share_file", "win8_share_url",
    "win8_share_text", "win8_settingscharm_add_entry", "win8_settingscharm_add_html_entry",
    "win8_settingscharm_add_xaml_entry", "win8_settingscharm_set_xaml_property",
    "win8_settingscharm_get_xaml_property", "win8_settingscharm_remove_entry", "win8_search_enable",
    "win8_search_disable", "win8_search_add_suggestions", "win8_device_touchscreen_available",
    "win8_secondarytile_pin", "win8_secondarytile_delete", "win8_secondarytile_badge_notification",
    "win8_livetile_notification_begin", "win8_livetile_notification_secondary_begin",
    "win8_livetile_notification_expiry", "win8_livetile_notification_tag", "win8_livetile_notification_text_add",
    "win8_livetile_notification_image_add", "win8_livetile_notification_end",
};

constexpr const char* kUWPNames[] = {
    "uwp_livetile_tile_clear", "uwp_livetile_badge_notification", "uwp_livetile_badge_clear",
    "uwp_livetile_queue_enable", "uwp_secondarytile_pin", "uwp_secondarytile_delete",
    "uwp_secondarytile_badge_notification", "uwp_secondarytile_tile_clear", "uwp_secondarytile_badge_clear",
    "uwp_livetile_notification_begin", "uwp_livetile_notification_secondary_begin",
    "uwp_livetile_notification_expiry", "uwp_livetile_notification_tag", "uwp_livetile_notification_text_add",
    "uwp_livetile_notification_image_add", "uwp_livetile_notification_end", "uwp_livetile_notification_template_add",
    "uwp_appbar_enable", "uwp_appbar_add_element", "uwp_appbar_remove_element", "uwp_device_touchscreen_available",
};

TAMBER_BUILTIN(F_Win8Unsupported)
{
    (void)argc, (void)args;
    RValue_AssignReal(&result, 0);
    DebugLogConsole.Output("Windows8 functionality not supported\n");
}

TAMBER_BUILTIN(F_UWPUnsupported)
{
    (void)argc, (void)args;
    RValue_AssignReal(&result, 0);
    DebugLogConsole.Output("Windows UWP functionality not supported\n");
}

// A table of names that share one routine, registered as rows made when the
// program is built: each run hands them over at once, not a name at a time.
template <const auto& Names, TRoutine Routine>
void RegisterNames()
{
    static constexpr auto kRows = [] {
        std::array<BuiltinFunctionDef, std::size(Names)> rows{};
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = {Names[i], Routine, -1};
        return rows;
    }();
    BuiltinFunction_RegisterRows(kRows.data(), int(kRows.size()));
}

// --- the rows of the group's order --------------------------------------------------------------

void CloudFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"cloud_file_save", F_CloudFileSave, 2},
        {"cloud_string_save", F_CloudStringSave, 2},
        {"cloud_synchronise", F_CloudSynchronise, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void AnalyticsFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"analytics_event", F_AnalyticsEvent, 1},
        {"analytics_event_ext", F_AnalyticsEventExt, -1},
    };
    BuiltinFunction_RegisterAll(kRows);
}

// The application surface's switches belong to the room drawing's
// pipeline, which does not draw through that surface yet.
void ApplicationSurfaceFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"application_surface_enable", Builtin_NotAvailableYet, 1},
        {"application_surface_is_enabled", Builtin_NotAvailableYet, 0},
        {"application_surface_draw_enable", Builtin_NotAvailableYet, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void ExtensionStubFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"extension_stubfunc_real", Builtin_StubZero, -1},
        {"extension_stubfunc_string", F_ExtensionStubString, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

// The group's order, family by family.
using Registrar = void (*)();
constexpr Registrar kTamberOrder[] = {
    VirtualKeyFunctions_Register,
    RegisterNames<kPushAchievementStubs, Builtin_StubZero>,
    CloudFunctions_Register,
    UrlFunctions_Register,
    RegisterNames<kClickableStubs, Builtin_StubZero>,
    TimerDeviceFunctions_Register,
    OSInfoFunctions_Register,
    RegisterNames<kPermissionStubs, Builtin_StubZero>,
    DisplayFunctions_Register,
    [] { BuiltinFunction_RegisterFixed("achievement_login_status", Builtin_StubZero, -1); },
    MouseDeviceFunctions_Register,
    FocusFunctions_Register,
    DigestFunctions_Register,
    NetworkPowerFunctions_Register,
    AnalyticsFunctions_Register,
    RegisterNames<kPhoneTileStubs, Builtin_StubZero>,
    [] { BuiltinFunction_RegisterFixed("ovl_release_mode", F_OvlReleaseMode, 1); },
    ApplicationSurfaceFunctions_Register,
    ExtensionStubFunctions_Register,
    RegisterNames<kPS4Stubs, Builtin_StubMinusOne>,
    RegisterNames<kXboxOneStubs, Builtin_StubMinusOne>,
    RegisterNames<kXboxSeriesStubs, Builtin_StubMinusOne>,
    RegisterNames<kXboxLiveStubs, Builtin_StubMinusOne>,
    RegisterNames<kUWPStateStubs, Builtin_StubMinusOne>,
    RegisterNames<kPSNStubs, Builtin_StubMinusOne>,
    RegisterNames<kMatchmakingStubs, Builtin_StubMinusOne>,
    RegisterNames<kMovieRecordingStubs, Builtin_StubMinusOne>,
    InputCapture_RegisterFunctions,
    RegisterNames<kPS5Stubs, Builtin_StubMinusOne>,
    Video_RegisterFunctions,
    RegisterNames<kSwitchStubs, Builtin_StubMinusOne>,
    JS_RegisterInternalFunctions,
    // The Windows 8 and UWP names have a table of their own; it follows.
    RegisterNames<kWin8Names, F_Win8Unsupported>,
    RegisterNames<kUWPNames, F_UWPUnsupported>,
};

} // namespace

void TamberFunctions_Register()
{
    for (Registrar registrar : kTamberOrder)
        registrar();
}
