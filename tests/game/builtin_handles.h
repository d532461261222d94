// The built-in functions the game's tests call by name that the game's own
// code does not (game_names.h declares those): one handle each, shared by
// every test file.
#pragma once

#include "game_names.h"
#include "kit/kit.h"

namespace handles {

inline kit::Builtin f_CreateChannel{"FMODOVS_Chan_CreateChannel"};
inline kit::Builtin f_GetPitch{"FMODOVS_Chan_Get_Pitch"};
inline kit::Builtin f_GetVolume{"FMODOVS_Chan_Get_Volume"};
inline kit::Builtin f_Handshake{"FMODOVS_Util_Handshake"};
inline kit::Builtin f_LoadStream{"FMODOVS_Snd_LoadStream"};
inline kit::Builtin f_SetVolume{"FMODOVS_Chan_Set_Volume"};
inline kit::Builtin f_SysCreate{"FMODOVS_Sys_Create"};
inline kit::Builtin f_SysInit{"FMODOVS_Sys_Initialize"};
inline kit::Builtin f_base64_encode{"base64_encode"};
inline kit::Builtin f_buffer_get_surface{"buffer_get_surface"};
inline kit::Builtin f_buffer_peek{"buffer_peek"};
inline kit::Builtin f_debug_event{"debug_event"};
inline kit::Builtin f_ds_grid_create_at{"ds_grid_create"};
inline kit::Builtin f_ds_grid_get_at{"ds_grid_get"};
inline kit::Builtin f_ds_grid_height{"ds_grid_height"};
inline kit::Builtin f_ds_grid_height_at{"ds_grid_height"};
inline kit::Builtin f_ds_grid_set_at{"ds_grid_set"};
inline kit::Builtin f_ds_grid_width{"ds_grid_width"};
inline kit::Builtin f_ds_grid_width_at{"ds_grid_width"};
inline kit::Builtin f_ds_grid_write_at{"ds_grid_write"};
inline kit::Builtin f_fx_get_parameter{"fx_get_parameter"};
inline kit::Builtin f_gamepad_button_value{"gamepad_button_value"};
inline kit::Builtin f_instance_create_depth_at{"instance_create_depth"};
inline kit::Builtin f_instance_find_at{"instance_find"};
inline kit::Builtin f_instance_number_at{"instance_number"};
inline kit::Builtin f_json_stringify_at{"json_stringify"};
inline kit::Builtin f_layer_background_get_blend{"layer_background_get_blend"};
inline kit::Builtin f_layer_background_get_id{"layer_background_get_id"};
inline kit::Builtin f_layer_get_fx{"layer_get_fx"};
inline kit::Builtin f_layer_get_id_at{"layer_get_id"};
inline kit::Builtin f_layer_get_name{"layer_get_name"};
inline kit::Builtin f_layer_get_visible{"layer_get_visible"};
inline kit::Builtin f_method{"method"};
inline kit::Builtin f_mouse_check_button{"mouse_check_button"};
inline kit::Builtin f_mouse_check_button_pressed{"mouse_check_button_pressed"};
inline kit::Builtin f_part_emitter_exists{"part_emitter_exists"};
inline kit::Builtin f_part_particles_count{"part_particles_count"};
inline kit::Builtin f_part_type_exists{"part_type_exists"};
inline kit::Builtin f_particles_count{"part_particles_count"};
inline kit::Builtin f_particles_create{"part_particles_create"};
inline kit::Builtin f_room_goto_at{"room_goto"};
inline kit::Builtin f_sprite_get_bbox_bottom{"sprite_get_bbox_bottom"};
inline kit::Builtin f_sprite_get_bbox_top{"sprite_get_bbox_top"};
inline kit::Builtin f_surface_getpixel{"surface_getpixel"};
inline kit::Builtin f_surface_getpixel_ext{"surface_getpixel_ext"};
inline kit::Builtin f_texturegroup_get_sprites{"texturegroup_get_sprites"};
inline kit::Builtin f_tile_get_flip{"tile_get_flip"};
inline kit::Builtin f_tile_get_index_at{"tile_get_index"};
inline kit::Builtin f_tilemap_get_at{"tilemap_get"};
inline kit::Builtin f_tilemap_get_height{"tilemap_get_height"};
inline kit::Builtin f_tilemap_get_tileset{"tilemap_get_tileset"};
inline kit::Builtin f_tilemap_get_width{"tilemap_get_width"};
inline kit::Builtin f_tilemap_set_at{"tilemap_set"};
inline kit::Builtin f_tileset_get_info{"tileset_get_info"};
inline kit::Builtin f_variable_global_get{"variable_global_get"};
inline kit::Builtin f_variable_global_set{"variable_global_set"};
inline kit::Builtin f_variable_instance_get_at{"variable_instance_get"};
inline kit::Builtin f_variable_instance_set_at{"variable_instance_set"};
inline kit::Builtin f_view_get_camera{"view_get_camera"};
inline kit::Builtin f_window_get_caption{"window_get_caption"};

} // namespace handles

using namespace handles;
