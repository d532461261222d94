// Cameras: what part of the room a view shows. A camera owns its view and
// projection matrices with their product and the three inverses, a view
// rectangle in room coordinates with an angle, follow speeds and borders, a
// follow target and three optional scripts (begin, update, end).
//
// The camera table holds every camera by id (its slot); ids are reused. Nine
// fixed slots point at the default camera and at the cameras of the running
// room's eight views; one camera is the active camera. Main thread only.
#pragma once

#include "gfx/matrix.h"
#include "value/object.h"
#include "value/rvalue.h"

#include <cstdint>
#include <vector>

class CCamera;
class CInstance;
class IBuffer;
struct RoomView;

// The collector's view of a camera: a root whose Mark marks the camera's
// three script values, so that methods held only by a camera stay alive.
// Made the first time a script slot receives a method.
struct Camera_GCProxy final : TBObjectBase {
    explicit Camera_GCProxy(CCamera* camera);
    bool Mark(uint32_t* bitmap, int bits) override;

    CCamera* camera; // null once the camera is gone
};

constexpr RValue kCameraNoScript = {{-1.0}, 0, KIND_NUMBER};

class CCamera {
public:
    CCamera(); // identity matrices, empty rectangle, no target, no scripts, plain
    ~CCamera(); // releases the scripts and lets the proxy go
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Store the matrix and its inverse, recompute view x projection and its
    // inverse, then the plain flag. A matrix without an inverse leaves the
    // inverse fields as they were.
    void SetViewMat(const Matrix4& matrix);
    void SetProjMat(const Matrix4& matrix);
    // The two at once: the state SetViewMat then SetProjMat leave.
    void SetMatrices(const Matrix4& view, const Matrix4& projection);
    // Look at (cx, cy) from z -16000 with the camera's angle: orthographic
    // over the view size, or perspective showing the view size at z = 0.
    // Both clear the dirty flag.
    void BuildOrthographic(float cx, float cy);
    void BuildPerspective(float cx, float cy);
    // Either build, chosen by the current projection, at the rectangle's centre.
    void RebuildMatrices();
    bool IsPerspective() const { return projMat.at(2, 3) != 0.0f; }
    // The projection as the renderer takes it (its y axis flipped).
    Matrix4 RendererProjection() const;

    // Applies the camera: rebuilds when dirty, publishes the visible area to
    // the renderer's culling state and hands it the matrices.
    void Update();
    // Once a frame for a visible view: the update script runs when there is
    // one, else the camera follows its target.
    void UpdateFollow();
    // The follow step towards a target at (x, y): borders, room clamp, speed,
    // then the matrices rebuilt at the new centre.
    void FollowPoint(float x, float y);
    // The six matrices, the view rectangle and the angle.
    void CopyFrom(const CCamera& other);

    // The script setters of the built-ins: a script index (-1 none) or a
    // method; anything else raises "<built-in> :: invalid script reference".
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetUpdateScript(const RValue* value);
    bool RunBeginScript() { return RunScript(&beginScript); }
    bool RunEndScript() { return RunScript(&endScript); }
    // Runs the slot's script with the camera-script instance as self and
    // other; true when something was called.
    bool RunScript(const RValue* slot);

    Camera_GCProxy* proxy = nullptr;
    Matrix4 projMat;
    Matrix4 viewMat;
    Matrix4 viewProjMat;
    Matrix4 invProjMat;
    Matrix4 invViewMat;
    Matrix4 invViewProjMat;
    float viewX = 0.0f, viewY = 0.0f, viewWidth = 0.0f, viewHeight = 0.0f;
    float speedX = 0.0f, speedY = 0.0f; // largest move per update; negative: unlimited
    float borderX = 0.0f, borderY = 0.0f;
    float angle = 0.0f; // degrees
    int32_t target = -1; // -1 none, an object index below 100000, else an instance id
    int32_t id = -1;
    RValue beginScript = kCameraNoScript;
    RValue endScript = kCameraNoScript;
    RValue updateScript = kCameraNoScript;
    bool plain = true;  // axis-aligned orthographic, looking straight along z
    bool dirty = false; // the rectangle or angle changed: rebuild before use
    bool madeForRoomView = false;
    bool keep = false;  // a view camera of a persistent room: outlives the room's end

private:
    void SetScript(RValue* slot, const RValue* value, const char* builtin);
    void SetMatrix(Matrix4* field, Matrix4* inverseField, const Matrix4& matrix);
    // False when view x projection has no inverse (the field keeps its last).
    bool RefreshProducts();
};

// The follow step of one axis: the new view edge for a target at `target`
// (already floored): kept `border` inside the edges, or centred when the
// view is too small for both borders; at least 0 and at most roomSize -
// size (the upper bound wins); moved at most `speed` when speed >= 0.
float Camera_FollowAxis(float current, float size, float border, float speed, float target, float roomSize);
// The position a follow target names: the instance with that id (from
// 100000), or the first live instance of that object's list; false when
// there is none. A stale bounding box is recomputed.
bool Camera_FollowedPosition(int32_t target, float* x, float* y);

// --- the camera table ------------------------------------------------------------------------
// A new camera in the lowest empty slot at or after the search start; the
// table doubles when none is empty.
CCamera* Camera_Create();
// The cache, the nine fixed slots, then the table; none for -1 or an unknown id.
CCamera* Camera_Find(int32_t id);
CCamera* Camera_SetActive(int32_t id); // the new active camera, or none
CCamera* Camera_GetActive();
void Camera_Destroy(int32_t id);
// Puts a camera read from a saved game at an index (growing the table; a
// camera already there is destroyed); its id becomes the index.
void Camera_PlaceAt(CCamera* camera, int32_t index);
// A new camera made for a room view from camera `id`; its id, or -1 when
// `id` names no camera.
int32_t Camera_Clone(int32_t id);
// A camera from a room record's view entry; its id.
int32_t Camera_CreateFromRoomView(const RoomView& view);
// After the room table is loaded: later cameras go after the room-view cameras.
void Camera_SetSearchStartAfterLast();
int32_t Camera_Capacity();

// The default camera (layer mode): made when the game data is read.
int32_t Camera_CreateDefault();
int32_t Camera_GetDefaultId();
void Camera_SetDefaultId(int32_t id);

// Room start and end, and the fixed slots.
void Camera_StartRoom();
void Camera_SetupRoomViews();
void Camera_EndRoom();
// Slot 0 the default camera, 1 to 8 the cameras of views 0 to 7.
CCamera* Camera_FixedSlot(int32_t slot);
// The private instance that is self and other for camera scripts; none
// outside a room.
CInstance* Camera_ScriptInstance();

// Every camera released, every slot emptied (the game data is reset).
void Camera_FreeAll();
// Camera_FreeAll, and the table back to its first state (process end).
void Camera_Shutdown();

// The saved-game section of the whole table.
void Camera_WriteAllToBuffer(IBuffer* buffer);
bool Camera_ReadAllFromBuffer(IBuffer* buffer);
// The same in two steps, so that a load can check the whole saved game before
// it changes anything: the section's cameras as new records (each id its
// slot), false when the section ended early (the caller deletes what was
// read); then every existing camera destroyed and the read ones placed.
bool Camera_ReadSaved(IBuffer* buffer, std::vector<CCamera*>* cameras);
void Camera_InstallSaved(std::vector<CCamera*>* cameras);

// Registers the 48 camera and view built-ins, camera_create first.
void Camera_RegisterFunctions();
