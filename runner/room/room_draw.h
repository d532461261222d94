// Drawing a room once a frame: the Pre-Draw event, the room through each
// visible view (or once when views are off) with its clear, Draw Begin, the
// layers from the deepest to the nearest and Draw End, then Post-Draw and
// the three GUI events under the GUI mapping. Every draw event runs layer by
// layer, so a layer's begin and end scripts, shader and effect hooks wrap
// the events of the instances on it. Also the view following of rooms
// without cameras, the window size of a room, the GUI mapping and pointing a
// camera at a rectangle; and the drawing of each kind of layer element.
//
// The frame draws into the application surface while it is enabled, and
// puts it on the back buffer after Post-Draw. Main thread only.
#pragma once

#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "value/rvalue.h"

#include <cstdint>

class CInstance;
class CCamera;
class CRoom;
struct CLayer;
struct CLayerBackground;
struct CLayerElementBase;
struct CLayerParticleElement;
struct CLayerSequenceElement;
struct CLayerTilemapElement;
struct CTileBlockItem;

// The visible rectangle: what the current view shows, in room coordinates.
using RoomVisibleRect = GRCullRect;

// Drawing state of the frame (process-wide; the GUI settings and the port
// scale live in g_RoomDrawState, which Rooms_FreeAll resets).
struct RoomFrameDrawState {
    RoomVisibleRect visible{};  // what DrawTheRoom and the event passes were given last
    int64_t clearTime = 0;      // µs spent clearing targets, for the profiler overlay
    bool forceDepth = false;    // layer_force_draw_depth: every layer draws at forcedDepth
    float forcedDepth = 0.0f;
};
extern RoomFrameDrawState g_RoomFrameDraw;
// The instance whose Draw event is running (draw_self and friends read it).
extern CInstance* g_DrawingInstance;

// --- the frame -----------------------------------------------------------------------------------
void DrawRoom();
void DrawTheRoom(const RoomVisibleRect& visible);
void Room_DrawLayers(const RoomVisibleRect& visible);
void Room_DrawEventPass(const RoomVisibleRect& visible, int32_t type, int32_t subtype);
// Clears the display with the window colour just before the first event
// that runs when asked (at most once); true when it cleared.
bool Room_PreDrawEventPass(const RoomVisibleRect& visible, int32_t type, int32_t subtype, bool clearDisplay);

// A layer's begin or end script: a method is called, a number is a script
// index (-1 none); self and other are the shared layer-script instance.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype);
// "layer_begin" or "layer_end" on the layer's effect, when it has one.
void Layer_CallEffectHook(CLayer* layer, const char* name, int32_t type, int32_t subtype);
void Shader_SetIfAny(int32_t shader);

// --- views, window size, GUI, cameras ------------------------------------------------------------
// Hands the window mappings the running room's size and which of its views
// are drawn (none without a room); the view update does so every frame.
void View_PublishRoom();
void View_UpdateAll();
void Room_UpdateWindowSize();
void GUI_ComputeMatrices(Matrix4* view, Matrix4* inverse, float* scaleX, float* scaleY, float* offsetX,
                         float* offsetY);
void View_ComputeVisibleWorldRect();
// A window point in GUI coordinates, through the GUI mapping's inverse (no rounding).
void Display_TransformPoint(float x, float y, float* gx, float* gy);
void Render_SetFullWindowView();
void Camera_ApplyViewArea(float x, float y, float width, float height, float angle, CCamera* camera);
void Camera_ApplyDefaultViewArea(float x, float y, float width, float height, float angle);

// --- the application surface ---------------------------------------------------------------------
// The frame draws into the application surface while it is enabled; it is
// put on the back buffer after Post-Draw unless automatic drawing is off.
struct RoomAppSurface {
    bool enabled = true;          // application_surface_enable
    bool drawEnabled = true;      // application_surface_draw_enable
    bool enabledLastFrame = false;
    int32_t requestedWidth = -1, requestedHeight = -1;
    int32_t rememberedWidth = -1, rememberedHeight = -1; // its size when it was switched off
};
extern RoomAppSurface g_RoomAppSurface;
// Makes, resizes or frees the surface as the frame begins.
void AppSurface_Prepare();
bool AppSurface_InUse();
// The surface's size in use, else the back buffer's.
void AppSurface_Size(int* width, int* height);
// Puts a surface on the back buffer within the rectangle, keeping its aspect
// (centred between bars) when asked; with resetStates plain states and the
// built-in shaders, and the mouse mapping learns the scale.
void Room_DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                 bool resetStates);
// Binds the bodies of application_surface_enable, _is_enabled and _draw_enable.
void AppSurface_BindBuiltins();

// --- layer elements ------------------------------------------------------------------------------
void Layer_DrawElement(const RoomVisibleRect& visible, CLayer* layer, CLayerElementBase* element);
void Layer_DrawBackground(const RoomVisibleRect& visible, CLayer* layer, CLayerBackground* background);
// Draws an instance as its layer element does: its Draw event, else its sprite.
void Layer_DrawInstance(CInstance* instance);
// Fills the whole target with a colour (low 24 bits) and alpha, whatever the view.
void Layer_FillTarget(uint32_t colour, float alpha);

// --- what room drawing asks of the modules above it ----------------------------------------------
// Each is filled at start-up by the module that owns it; a missing one draws
// or does nothing, and a missing existence test answers "does not exist".
struct LayerDrawHooks {
    // Sprites (the sprite table and CSprite drawing).
    bool (*spriteExists)(int32_t sprite);
    // An instance without a Draw event draws its sprite (plain: the fast form).
    void (*instanceDrawSelf)(CInstance* instance, bool plain);
    void (*spriteDraw)(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t blend, float alpha);
    void (*spriteDrawPart)(int32_t sprite, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                           float y, float xscale, float yscale, uint32_t blend, float alpha);
    // The background's sprite tiled over the visible rectangle (origin (0, 0),
    // scales and nine-slice check already applied by the caller).
    void (*spriteDrawTiled)(int32_t sprite, float frame, float x, float y, float xscale, float yscale,
                            bool htiled, bool vtiled, const RoomVisibleRect& visible, uint32_t blend, float alpha);
    bool (*spriteNineSlice)(int32_t sprite);
    int32_t (*spriteWidth)(int32_t sprite);
    int32_t (*spriteHeight)(int32_t sprite);
    // Tilemaps and single tiles (the tile sets' textures and texture pages).
    void (*tilemapDraw)(const RoomVisibleRect& visible, CLayer* layer, CLayerTilemapElement* element, float x,
                        float y, float depth);
    // One tile of a tile set (index, mirror, flip and rotate bits of the
    // cell word, animation frame) at (x, y) at a depth: draw_tile.
    void (*tileDraw)(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth);
    // Particle systems: whether the system exists and draws automatically, and its drawing.
    bool (*particleSystemDrawsItself)(int32_t system);
    void (*particleSystemDraw)(int32_t system, uint32_t blend, float alpha);
    // Sequences.
    void (*sequenceDraw)(const RoomVisibleRect& visible, CLayer* layer, CLayerSequenceElement* element);
    // Shaders.
    void (*shaderSet)(int32_t shader);
    void (*shaderReset)();
    // Layer effects: calls the named method of the effect's filter host, with
    // the layer id as its argument, when it has one.
    void (*effectCallMethod)(CLayer* layer, const char* name);
    // The surface target stack: its depth (0: balanced).
    int32_t (*surfaceStackDepth)();
};
extern LayerDrawHooks g_LayerDrawHooks;
// Fills the sprite hooks above and the drawing built-ins' room area.
void RoomDraw_InstallSpriteHooks();
// Fills the tilemap and tile hooks: drawing from the tile sets' textures.
void RoomDraw_InstallTileHooks();

// Installs the room drawing as the frame's draw and the room switch's
// window sizing.
void RoomDraw_InstallHooks();
// The surface target stack's side: the active camera, the GUI pass, the room size.
void SurfaceView_InstallHooks();
