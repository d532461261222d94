// The Tamber group's table: every name of its lists registered once in the
// group's order, and the stub families giving what they give.
#include "builtins_support.h"

#include "builtins/tamber_functions.h"

#include <algorithm>
#include <map>

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::tamber_functions_test {

namespace {

const std::vector<std::string> kOSRows = {
    "virtual_key_add", "virtual_key_delete", "virtual_key_show", "virtual_key_hide", "Tamber_AddVirtualKey",
    "Tamber_DeleteVirtualKey", "Tamber_ShowVirtualKey", "Tamber_HideVirtualKey", "get_timer",
    "Tamber_GetTimer", "Tamber_GetDevice", "os_get_config", "Tamber_GetConfig", "os_get_info",
    "os_get_language", "os_get_region", "code_is_compiled", "display_get_dpi_x", "display_get_dpi_y",
    "display_set_gui_size", "display_get_gui_width", "display_get_gui_height", "display_set_gui_maximise",
    "display_set_gui_maximize", "application_get_position", "device_mouse_check_button",
    "device_mouse_check_button_pressed", "device_mouse_check_button_released", "device_mouse_x",
    "device_mouse_y", "device_mouse_raw_x", "device_mouse_raw_y", "device_mouse_x_to_gui",
    "device_mouse_y_to_gui", "device_get_tilt_x", "device_get_tilt_y", "device_get_tilt_z",
    "Tamber_MouseCheckButton", "Tamber_MouseCheckButtonPressed", "Tamber_MouseCheckButtonReleased",
    "Tamber_MouseX", "Tamber_MouseY", "Tamber_MouseXRaw", "Tamber_MouseYRaw", "Tamber_GetTiltX",
    "Tamber_GetTiltY", "Tamber_GetTiltZ", "device_is_keypad_open", "Tamber_IsKeypadOpen", "os_is_paused",
    "window_has_focus", "os_is_network_connected", "os_powersave_enable", "os_lock_orientation",
    "os_set_orientation_lock",
};

const std::vector<std::string> kUrlRows = {
    "url_open", "url_open_ext", "url_open_full", "Tamber_OpenURL", "Tamber_OpenURL_ext",
    "Tamber_OpenURL_full", "url_get_domain",
};

const std::vector<std::string> kDigestRows = {
    "base64_encode", "base64_decode", "md5_string_unicode", "md5_string_utf8", "md5_file",
    "sha1_string_unicode", "sha1_string_utf8", "sha1_file",
};

const std::vector<std::string> kVideoRows = {
    "video_open", "video_close", "video_draw", "video_set_volume", "video_pause", "video_resume",
    "video_enable_loop", "video_seek_to", "video_get_duration", "video_get_position", "video_get_status",
    "video_get_format", "video_is_looping", "video_get_volume",
};

const std::vector<std::string> kZeroStubs = {
    "push_local_notification", "push_get_first_local_notification", "push_get_next_local_notification",
    "push_cancel_local_notification", "push_get_application_badge_number",
    "push_set_application_badge_number", "achievement_available", "achievement_post_score",
    "achievement_post", "achievement_increment", "achievement_event", "achievement_login",
    "achievement_logout", "achievement_reset", "achievement_show_achievements", "achievement_show",
    "achievement_show_leaderboards", "achievement_load_friends", "achievement_load_leaderboard",
    "achievement_get_pic", "achievement_get_info", "achievement_load_progress", "achievement_send_challenge",
    "achievement_get_challenges", "achievement_show_challenge_notifications", "achievement_login_status",
    "clickable_add", "clickable_add_ext", "clickable_change", "clickable_change_ext", "clickable_delete",
    "clickable_exists", "clickable_set_style", "Tamber_GetPlatform", "os_request_permission",
    "os_check_permission", "winphone_tile_title", "winphone_tile_count", "winphone_tile_back_title",
    "winphone_tile_back_content", "winphone_tile_back_content_wide", "winphone_tile_front_image",
    "winphone_tile_front_image_small", "winphone_tile_front_image_wide", "winphone_tile_back_image",
    "winphone_tile_back_image_wide", "winphone_tile_background_color", "winphone_tile_background_colour",
    "winphone_tile_icon_image", "winphone_tile_small_icon_image", "winphone_tile_wide_content",
    "winphone_tile_cycle_images", "winphone_tile_small_background_image", "extension_stubfunc_real",
};

const std::vector<std::string> kPS4 = {
    "ps4_share_screenshot_enable", "ps4_share_video_enable", "ps4_touchpad_mouse_enable",
    "ps4_gamepad_reset_color", "ps4_gamepad_reset_colour",
};

const std::vector<std::string> kXboxOne = {
    "xboxone_get_user_count", "xboxone_get_user", "xboxone_get_activating_user", "xboxone_user_is_active",
    "xboxone_user_is_guest", "xboxone_user_is_signed_in", "xboxone_user_is_remote",
    "xboxone_gamedisplayname_for_user", "xboxone_appdisplayname_for_user", "xboxone_user_id_for_user",
    "xboxone_agegroup_for_user", "xboxone_gamerscore_for_user", "xboxone_reputation_for_user",
    "xboxone_user_for_pad", "xboxone_pad_count_for_user", "xboxone_pad_for_user", "xboxone_sponsor_for_user",
    "xboxone_show_account_picker", "xboxone_sprite_add_from_gamerpicture",
    "xboxone_show_profile_card_for_user", "xboxone_verify_string_async", "xboxone_find_controller_for_user",
    "xboxone_generate_player_session_id", "xboxone_set_savedata_user", "xboxone_get_savedata_user",
    "xboxone_get_file_error", "xboxone_was_terminated", "xboxone_is_suspending", "xboxone_is_constrained",
    "xboxone_suspend", "xboxone_show_help", "xboxone_check_privilege", "xboxone_fire_event",
    "xboxone_get_stats_for_user", "xboxone_stats_setup", "xboxone_stats_set_stat_real",
    "xboxone_stats_set_stat_int", "xboxone_stats_set_stat_string", "xboxone_stats_delete_stat",
    "xboxone_stats_get_stat", "xboxone_stats_get_stat_names", "xboxone_stats_add_user",
    "xboxone_stats_remove_user", "xboxone_stats_flush_user", "xboxone_stats_get_leaderboard",
    "xboxone_stats_get_social_leaderboard", "xboxone_achievements_set_progress", "xboxone_get_achievement",
    "xboxone_streaming_is_enabled", "xboxone_streaming_set_show_controls",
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

const std::vector<std::string> kXboxSeries = {
    "xboxseriesxs_set_high_frame_rate", "xboxseriesxs_get_high_frame_rate",
    "xboxseriesxs_supports_high_frame_rate",
};

const std::vector<std::string> kXboxLive = {
    "xboxlive_get_user_count", "xboxlive_get_user", "xboxlive_get_activating_user", "xboxlive_user_is_active",
    "xboxlive_user_is_guest", "xboxlive_user_is_signed_in", "xboxlive_user_is_signing_in",
    "xboxlive_user_is_remote", "xboxlive_gamedisplayname_for_user", "xboxlive_appdisplayname_for_user",
    "xboxlive_gamertag_for_user", "xboxlive_user_id_for_user", "xboxlive_agegroup_for_user",
    "xboxlive_gamerscore_for_user", "xboxlive_reputation_for_user", "xboxlive_user_for_pad",
    "xboxlive_pad_count_for_user", "xboxlive_pad_for_user", "xboxlive_sponsor_for_user",
    "xboxlive_show_account_picker", "xboxlive_sprite_add_from_gamerpicture",
    "xboxlive_show_profile_card_for_user", "xboxlive_verify_string_async",
    "xboxlive_generate_player_session_id", "xboxlive_read_player_leaderboard",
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

const std::vector<std::string> kUWPState = {
    "uwp_was_terminated", "uwp_is_suspending", "uwp_is_constrained", "uwp_suspend", "uwp_show_help",
    "uwp_check_privilege",
};

const std::vector<std::string> kPSN = {
    "psn_save_data_backup", "psn_get_leaderboard_score_range", "psn_default_user_name", "psn_name_for_pad",
    "psn_age_level_for_pad", "psn_account_id_for_pad", "psn_unlock_trophy", "psn_get_trophy_unlock_state",
    "psn_init_np_libs", "psn_exit_np_libs", "psn_get_leaderboard_score", "psn_post_leaderboard_score",
    "psn_post_leaderboard_score_comment", "psn_check_np_availability", "psn_tick_error_dialog",
    "psn_get_friends_scores", "psn_name_for_user", "psn_default_user", "psn_user_for_pad",
    "psn_matchmaking_create_game_session", "psn_set_content_restriction", "psn_load_modules",
    "psn_get_avatar_url", "psn_get_tus_data", "psn_set_tus_data", "psn_get_tus_variable",
    "psn_set_tus_variable", "psn_delete_tus_data", "psn_content_restriction_add", "psn_mask_profanity",
    "psn_tick", "psn_init_trophy", "psn_init_leaderboard", "psn_np_status", "psn_show_error_dialog",
    "psn_communication_restriction_status", "psn_post_uds_event",
};

const std::vector<std::string> kMatchmaking = {
    "matchmaking_reset_create_params", "matchmaking_add_create_param", "matchmaking_session_create",
    "matchmaking_session_get_users", "matchmaking_session_get_owner", "matchmaking_session_set_closed",
    "matchmaking_session_set_open", "matchmaking_session_set_hidden", "matchmaking_reset_find_params",
    "matchmaking_add_find_param", "matchmaking_session_find", "matchmaking_session_join",
    "matchmaking_session_leave", "matchmaking_session_update", "matchmaking_start", "matchmaking_stop",
    "matchmaking_session_invite_start", "matchmaking_send_invites_no_ui", "matchmaking_send_invites",
    "matchmaking_tick_invites", "matchmaking_join_invite",
};

const std::vector<std::string> kMovieRecording = {
    "qvd_start_movie_recording", "qvd_stop_movie_recording", "qvd_pause_movie_recording",
    "qvd_resume_movie_recording",
};

const std::vector<std::string> kPS5 = {
    "ps5_share_features_enable", "ps5_share_features_disable", "ps5_gamepad_reset_color",
    "ps5_gamepad_reset_colour", "ps5_gamepad_set_vibration_mode", "ps5_gamepad_set_trigger_effect_off",
    "ps5_gamepad_set_trigger_effect_feedback", "ps5_gamepad_set_trigger_effect_weapon",
    "ps5_gamepad_set_trigger_effect_vibration", "ps5_gamepad_get_trigger_effect_state",
    "ps5_set_high_frame_rate",
};

const std::vector<std::string> kSwitch = {
    "switch_get_operation_mode", "switch_get_performance_mode", "switch_set_performance_config",
    "switch_set_cpu_boost_mode", "switch_get_performance_config", "switch_language_get_desired_language",
    "switch_set_local_network_mode", "switch_controller_vibration_permitted",
    "switch_controller_show_strap_guide", "switch_controller_support_show",
    "switch_controller_support_set_defaults", "switch_controller_support_set_all",
    "switch_controller_support_set_identification_color",
    "switch_controller_support_set_identification_colour", "switch_controller_support_set_show_explain_text",
    "switch_controller_support_set_show_identification_colors",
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
    "switch_recording_enable", "switch_recording_disable", "switch_save_data_mount",
    "switch_save_data_commit", "switch_save_data_unmount", "switch_theme_set", "switch_add_ssl_certificate",
    "switch_set_net_autoconnect", "switch_accounts_get_accounts", "switch_accounts_get_nickname",
    "switch_accounts_get_handle", "switch_accounts_open_preselected_user", "switch_accounts_open_user",
    "switch_accounts_close_user", "switch_accounts_login_user", "switch_accounts_is_user_open",
    "switch_accounts_is_user_online", "switch_accounts_select_account",
    "switch_accounts_network_service_available", "switch_irsensor_get_mode", "switch_irsensor_set_mode",
    "switch_accounts_get_netid", "switch_irsensor_common_config_set_all",
    "switch_irsensor_common_config_set_exposure_time", "switch_irsensor_common_config_set_light_target",
    "switch_irsensor_common_config_set_gain", "switch_irsensor_common_config_is_negative_image_used",
    "switch_irsensor_cluster_config_set_defaults", "switch_irsensor_cluster_config_set_window_of_interest",
    "switch_irsensor_cluster_config_set_object_pixel_count_min",
    "switch_irsensor_cluster_config_set_object_pixel_count_max",
    "switch_irsensor_cluster_config_set_object_intensity_min",
    "switch_irsensor_cluster_config_set_external_light_filtering",
    "switch_irsensor_cluster_create_state_buffer", "switch_irsensor_moment_config_set_defaults",
    "switch_irsensor_moment_config_set_window_of_interest", "switch_irsensor_moment_config_set_preprocess",
    "switch_irsensor_moment_config_set_preprocess_intensity_threshold",
    "switch_irsensor_moment_create_state_buffer", "switch_irsensor_image_config_set_defaults",
    "switch_irsensor_image_config_set_format", "switch_irsensor_image_config_set_orig_format",
    "switch_irsensor_image_config_set_trimming_format", "switch_irsensor_image_config_set_trimming_start",
    "switch_irsensor_image_config_set_external_light_filtering", "switch_irsensor_image_create_state_buffers",
    "switch_irsensor_hand_config_set_mode", "switch_irsensor_hand_create_state_buffers", "switch_bnvib_load",
    "switch_bnvib_unload", "switch_bnvib_get_value", "switch_bnvib_is_looping",
    "switch_bnvib_get_loop_end_position", "switch_bnvib_get_loop_interval",
    "switch_bnvib_get_loop_start_position", "switch_bnvib_get_length", "switch_bnvib_get_sampling_rate",
    "switch_matchmaking_start", "switch_matchmaking_stop", "switch_matchmaking_session_create",
    "switch_matchmaking_session_leave", "switch_matchmaking_session_find", "switch_matchmaking_session_join",
    "switch_matchmaking_session_autojoin", "switch_gameserver_login_user", "switch_gameserver_logout_user",
    "switch_controller_get_default joycon_assignment", "switch_controller_set_default_joycon_assignment",
    "switch_controller_start_lr_assignment", "switch_controller_stop_lr_assignment",
    "switch_leaderboard_get_scores", "switch_leaderboard_post_score", "switch_leaderboard_post_common_data",
    "switch_error_show_os_code", "switch_error_get_os_code_info", "switch_error_begin", "switch_error_end",
    "switch_error_set_application_code", "switch_error_set_dialog_message",
    "switch_error_set_fullscreen_message", "switch_error_set_language_code",
    "switch_free_communication_start", "switch_free_communication_end", "switch_free_communication_available",
    "switch_check_profanity", "switch_mask_profanity",
};

const std::vector<std::string> kWin8 = {
    "win8_livetile_tile_notification", "win8_livetile_tile_clear", "win8_livetile_badge_notification",
    "win8_livetile_badge_clear", "win8_livetile_queue_enable", "win8_appbar_enable",
    "win8_appbar_add_element", "win8_appbar_remove_element", "win8_share_image", "win8_share_screenshot",
    "win8_share_file", "win8_share_url", "win8_share_text", "win8_settingscharm_add_entry",
    "win8_settingscharm_add_html_entry", "win8_settingscharm_add_xaml_entry",
    "win8_settingscharm_set_xaml_property", "win8_settingscharm_get_xaml_property",
    "win8_settingscharm_remove_entry", "win8_search_enable", "win8_search_disable",
    "win8_search_add_suggestions", "win8_device_touchscreen_available", "win8_secondarytile_pin",
    "win8_secondarytile_delete", "win8_secondarytile_badge_notification", "win8_livetile_notification_begin",
    "win8_livetile_notification_secondary_begin", "win8_livetile_notification_expiry",
    "win8_livetile_notification_tag", "win8_livetile_notification_text_add",
    "win8_livetile_notification_image_add", "win8_livetile_notification_end",
};

const std::vector<std::string> kUWPStore = {
    "uwp_livetile_tile_clear", "uwp_livetile_badge_notification", "uwp_livetile_badge_clear",
    "uwp_livetile_queue_enable", "uwp_secondarytile_pin", "uwp_secondarytile_delete",
    "uwp_secondarytile_badge_notification", "uwp_secondarytile_tile_clear", "uwp_secondarytile_badge_clear",
    "uwp_livetile_notification_begin", "uwp_livetile_notification_secondary_begin",
    "uwp_livetile_notification_expiry", "uwp_livetile_notification_tag", "uwp_livetile_notification_text_add",
    "uwp_livetile_notification_image_add", "uwp_livetile_notification_end",
    "uwp_livetile_notification_template_add", "uwp_appbar_enable", "uwp_appbar_add_element",
    "uwp_appbar_remove_element", "uwp_device_touchscreen_available",
};


// The group's own small members.
const std::vector<std::string> kOwnRows = {
    "application_surface_enable", "application_surface_is_enabled", "application_surface_draw_enable",
    "ovl_release_mode", "analytics_event", "analytics_event_ext", "cloud_file_save", "cloud_string_save",
    "cloud_synchronise", "Tamber_GetCPUDetails", "extension_stubfunc_string", "qvd_input_playback",
    "qvd_record_input_playback", "qvd_save_input_playback",
};

// The first name of each family, in the group's order.
const std::vector<std::string> kFamilyStarts = {
    "virtual_key_add", "push_local_notification", "cloud_file_save", "url_open", "clickable_add", "get_timer",
    "os_get_info", "os_request_permission", "code_is_compiled", "achievement_login_status",
    "device_mouse_check_button", "os_is_paused", "base64_encode", "os_is_network_connected", "analytics_event",
    "winphone_tile_title", "ovl_release_mode", "application_surface_enable", "ps4_share_screenshot_enable",
    "xboxone_get_user_count", "xboxseriesxs_set_high_frame_rate", "xboxlive_get_user_count", "uwp_was_terminated",
    "psn_save_data_backup", "matchmaking_reset_create_params", "qvd_start_movie_recording", "qvd_input_playback",
    "ps5_share_features_enable", "video_open", "switch_get_operation_mode", "@@NewOVLObject@@",
};

class TamberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuiltinFunction_FreeTable();
        TamberFunctions_Register();
        names_ = RegisteredNames();
    }
    void TearDown() override { BuiltinFunction_FreeTable(); }

    // The group's own rows: everything before the runtime's internal built-ins.
    std::vector<std::string> GroupRows() const
    {
        return {names_.begin(), std::find(names_.begin(), names_.end(), "@@NewOVLObject@@")};
    }
    size_t Position(const std::string& name) const
    {
        return size_t(std::find(names_.begin(), names_.end(), name) - names_.begin());
    }

    ReporterState reporter_;
    std::vector<std::string> names_;
};

// A name as the table's entry holds it: cut to the entry's field.
std::string Held(const std::string& name)
{
    return name.substr(0, sizeof(BuiltinFunctionEntry::name) - 1);
}

std::vector<std::string> Held(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& n : names)
        out.push_back(Held(n));
    return out;
}

std::vector<std::string> OnlyOf(const std::vector<std::string>& rows, const std::vector<std::string>& list)
{
    const std::vector<std::string> held = Held(list);
    std::vector<std::string> out;
    for (const std::string& r : rows)
        if (std::find(held.begin(), held.end(), r) != held.end())
            out.push_back(r);
    return out;
}

} // namespace

TEST_F(TamberTest, EveryListedNameIsRegisteredOnceInTheGroupsOrder)
{
    const std::vector<std::string> rows = GroupRows();
    const std::vector<const std::vector<std::string>*> lists = {
        &kOSRows, &kUrlRows, &kDigestRows, &kVideoRows, &kZeroStubs, &kPS4, &kXboxOne, &kXboxSeries, &kXboxLive,
        &kUWPState, &kPSN, &kMatchmaking, &kMovieRecording, &kPS5, &kSwitch, &kOwnRows};
    std::map<std::string, int> expected, registered;
    size_t total = 0;
    for (const auto* list : lists) {
        total += list->size();
        for (const std::string& name : *list)
            ++expected[Held(name)];
    }
    ++expected["psn_account_id_for_pad"]; // two rows, one stub
    for (const std::string& name : rows)
        ++registered[name];
    EXPECT_EQ(rows.size(), total + 1);
    EXPECT_EQ(registered, expected);

    // Each family in its own order, and the families in the group's order.
    for (const auto* list : {&kOSRows, &kUrlRows, &kDigestRows, &kVideoRows, &kPS4, &kXboxOne, &kXboxSeries,
                             &kXboxLive, &kUWPState, &kMatchmaking, &kMovieRecording, &kPS5, &kSwitch})
        EXPECT_EQ(OnlyOf(rows, *list), Held(*list)) << list->front();
    for (size_t i = 1; i < kFamilyStarts.size(); ++i)
        EXPECT_LT(Position(kFamilyStarts[i - 1]), Position(kFamilyStarts[i])) << kFamilyStarts[i];
    // The store names follow the internal built-ins.
    EXPECT_GT(Position("win8_livetile_tile_notification"), Position("@@NewOVLObject@@"));
    EXPECT_LT(Position("uwp_device_touchscreen_available"), names_.size());
}

TEST_F(TamberTest, StubFamiliesGiveTheirNumberAndNothingElse)
{
    // Every stub of the group's lists takes any number of arguments (the OS
    // group's Tamber_GetPlatform, a stub of its own, takes none).
    const auto variadic = [](const std::string& name) {
        int id = -1;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        return FunctionId_FindByName(name.c_str(), &id) && BuiltinFunction_GetEntry(id, &entry, &routine, &count) &&
               count == -1;
    };
    for (const auto* family : {&kZeroStubs, &kPS4, &kXboxOne, &kXboxSeries, &kXboxLive, &kUWPState, &kPSN,
                               &kMatchmaking, &kMovieRecording, &kPS5, &kSwitch})
        for (const std::string& name : *family)
            EXPECT_EQ(variadic(name), name != "Tamber_GetPlatform") << name;
    for (const char* name : {"win8_share_url", "uwp_appbar_enable"})
        EXPECT_TRUE(variadic(name)) << name;
    for (const std::string& name : kZeroStubs) {
        const Val r = Call(name.c_str(), {1, "x"});
        EXPECT_EQ(r.Kind(), uint32_t(KIND_NUMBER)) << name;
        EXPECT_EQ(r.Real(), 0) << name;
    }
    for (const auto* family : {&kPS4, &kXboxOne, &kXboxSeries, &kXboxLive, &kUWPState, &kPSN, &kMatchmaking,
                               &kMovieRecording, &kPS5, &kSwitch})
        for (const std::string& name : *family) {
            const Val r = Call(name.c_str(), {1});
            EXPECT_EQ(r.Kind(), uint32_t(KIND_NUMBER)) << name;
            EXPECT_EQ(r.Real(), -1) << name;
        }
    testing::internal::CaptureStdout();
    const Val win8 = Call("win8_share_url", {"x"});
    const Val uwp = Call("uwp_appbar_enable", {1});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(win8.Real(), 0);
    EXPECT_EQ(uwp.Real(), 0);
    EXPECT_NE(said.find("Windows8 functionality not supported\n"), std::string::npos);
    EXPECT_NE(said.find("Windows UWP functionality not supported\n"), std::string::npos);
    EXPECT_EQ(Call("extension_stubfunc_string").Text(), "");
    EXPECT_EQ(Call("Tamber_GetCPUDetails").Real(), 0);
}

TEST_F(TamberTest, AnalyticsPairsAreCheckedAndCloudCallsGiveTheNextRequestId)
{
    const struct {
        std::vector<Val> args;
        bool malformed;
    } cases[] = {
        {{"ev", "key", 3}, false},
        {{"ev", 4, 3}, true},        // a number as key
        {{"ev", "key", "3"}, true},  // a string as value
        {{"ev", "key"}, false},      // a lone key is not looked at
        {{"ev", "a", 1, "b", 2, "odd"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Raised("analytics_event_ext", c.args), c.malformed ? "malformed analytics parameter must be string, number pair" : "");

    EXPECT_EQ(Raised("cloud_string_save", {1, "description"}), "");
    EXPECT_EQ(Raised("cloud_string_save", {1, 2}), "Illegal argument type");
    EXPECT_EQ(Raised("cloud_string_save", {"text"}), "Illegal argument count");
    const double first = Call("cloud_synchronise").Real();
    EXPECT_EQ(Call("cloud_synchronise").Real(), first); // no request is made
    EXPECT_EQ(Call("cloud_string_save", {"text", "d"}).Real(), first);
}

} // namespace builtintest::tamber_functions_test
