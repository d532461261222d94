#include "room/camera.h"

#include "draw/surface.h"

#include "code/script_table.h"
#include "core/instance.h"
#include "core/objects.h"
#include "gfx/device_matrices.h"
#include "gfx/frame.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/ibuffer.h"
#include "value/object_runtime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kFixedSlots = 9;
constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr float kEyeDistance = -16000.0f;
constexpr float kCameraFarPlane = 32000.0f;

// The table: slot i holds the camera with id i. Records are allocated one by
// one, so a camera stays where it is when the table grows. Never destroyed
// by a static destructor: a process ending early leaves its cameras held.
std::vector<CCamera*>& g_Cameras = *new std::vector<CCamera*>(1, nullptr);
int32_t g_SearchStart = 0;
int32_t g_LastCreated = -1;
int32_t g_Cache = -1;
CCamera* g_Fixed[kFixedSlots] = {};
CCamera* g_Active = nullptr;
int32_t g_DefaultId = -1;
CInstance* g_ScriptInstance = nullptr;


Vec3 UpVector(float degrees)
{
    const float a = -degrees * kDegToRad;
    return {std::sin(a), std::cos(a), 0.0f};
}

void Release(CCamera* camera)
{
    for (CCamera*& fixed : g_Fixed)
        if (fixed == camera)
            fixed = nullptr;
    if (g_Active == camera)
        g_Active = nullptr;
    delete camera;
}

int32_t FirstEmptySlot()
{
    const int32_t capacity = int32_t(g_Cameras.size());
    for (int32_t i = std::max(g_SearchStart, 0); i < capacity; ++i)
        if (g_Cameras[size_t(i)] == nullptr)
            return i;
    return -1;
}

} // namespace

// The position a target follows: the instance with that id (above 99999),
// or the first instance in that object's list, when it is not destroyed,
// deactivated or pending destruction; its stale bounding box recomputed.
bool Camera_FollowedPosition(int32_t target, float* x, float* y)
{
    CInstance* instance = nullptr;
    if (target >= kInstanceIdBase) {
        instance = Instance_FindById(target);
        if (instance != nullptr && !instance->IsLive())
            instance = nullptr;
    } else if (const CObject* object = Object_Lookup(target)) {
        for (const SLinkedListNode* n = object->instances.head; n != nullptr && instance == nullptr; n = n->next)
            if (n->item->IsLive())
                instance = n->item;
    }
    if (instance == nullptr)
        return false;
    if ((instance->flags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
    *x = instance->x;
    *y = instance->y;
    return true;
}

// --- the collector proxy ---------------------------------------------------------------------

Camera_GCProxy::Camera_GCProxy(CCamera* camera) : TBObjectBase(0, kMemberKindUnset), camera(camera)
{
    GC_EnterObject(this);
    objectKind = kObjectKindContainer;
    GC_AddRootObject(this);
}

bool Camera_GCProxy::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    if (camera != nullptr) {
        GC_MarkValue(&camera->beginScript);
        GC_MarkValue(&camera->endScript);
        GC_MarkValue(&camera->updateScript);
    }
    return true;
}

// --- CCamera ----------------------------------------------------------------------------------

CCamera::CCamera()
{
    projMat = viewMat = viewProjMat = invProjMat = invViewMat = invViewProjMat = Matrix_Identity();
}

CCamera::~CCamera()
{
    if (proxy != nullptr) {
        proxy->camera = nullptr;
        GC_RemoveRootObject(proxy);
        proxy = nullptr;
    }
    for (RValue* script : {&beginScript, &endScript, &updateScript}) {
        RValue_FreeIfRef(script);
        *script = kCameraNoScript;
    }
}

namespace {

// The matrix's inverse into the field; a matrix without one leaves it.
bool StoreInverse(Matrix4* field, const Matrix4& matrix)
{
    Matrix4 inverse = matrix;
    if (!Matrix_Invert(inverse))
        return false;
    *field = inverse;
    return true;
}

} // namespace

bool CCamera::RefreshProducts()
{
    Matrix_Multiply(viewProjMat, viewMat, projMat);
    const bool inverted = StoreInverse(&invViewProjMat, viewProjMat);
    const Matrix4& p = projMat;
    const Matrix4& v = viewMat;
    plain = p.at(2, 3) == 0 && p.at(1, 0) == 0 && p.at(2, 0) == 0 && p.at(0, 1) == 0 && p.at(2, 1) == 0 &&
            p.at(0, 2) == 0 && p.at(1, 2) == 0 && v.at(0, 2) == 0 && v.at(1, 2) == 0;
    return inverted;
}

Matrix4 CCamera::RendererProjection() const
{
    // projection x diag(1, -1, 1, 1): the back end's y axis is the other way up.
    Matrix4 out = projMat;
    for (int row = 0; row < 4; ++row)
        out.at(row, 1) = -out.at(row, 1);
    return out;
}

void CCamera::SetMatrix(Matrix4* field, Matrix4* inverseField, const Matrix4& matrix)
{
    *field = matrix;
    StoreInverse(inverseField, matrix);
    RefreshProducts();
}

void CCamera::SetMatrices(const Matrix4& view, const Matrix4& projection)
{
    // One product for the pair (every view's build each frame, every room's
    // camera at the load): the view set alone made a product with the old
    // projection only for the pair's product to replace it, which matters
    // only when the pair's product has no inverse, and then its inverse stays.
    const Matrix4 earlierProjection = projMat;
    viewMat = view;
    StoreInverse(&invViewMat, view);
    projMat = projection;
    StoreInverse(&invProjMat, projection);
    if (!RefreshProducts()) {
        Matrix4 between;
        Matrix_Multiply(between, viewMat, earlierProjection);
        StoreInverse(&invViewProjMat, between);
    }
}

void CCamera::SetViewMat(const Matrix4& matrix) { SetMatrix(&viewMat, &invViewMat, matrix); }
void CCamera::SetProjMat(const Matrix4& matrix) { SetMatrix(&projMat, &invProjMat, matrix); }

void CCamera::BuildOrthographic(float cx, float cy)
{
    Matrix4 view, projection;
    Matrix_BuildLookAt(view, {cx, cy, kEyeDistance}, {cx, cy, 0.0f}, UpVector(angle));
    Matrix_BuildOrtho(projection, viewWidth, viewHeight, 0.0f, kCameraFarPlane);
    SetMatrices(view, projection);
    dirty = false;
}

void CCamera::BuildPerspective(float cx, float cy)
{
    Matrix4 view, projection;
    Matrix_BuildLookAt(view, {cx, cy, -viewWidth}, {cx, cy, 0.0f}, UpVector(angle));
    // Width 1 at near 1 and eye distance = view width: the plane z = 0 shows
    // exactly the view rectangle, y flipped.
    Matrix_BuildPerspective(projection, 1.0f, -(viewHeight / viewWidth), 1.0f, kCameraFarPlane);
    SetMatrices(view, projection);
    dirty = false;
}

void CCamera::RebuildMatrices()
{
    const float cx = viewX + viewWidth * 0.5f;
    const float cy = viewY + viewHeight * 0.5f;
    if (IsPerspective())
        BuildPerspective(cx, cy);
    else
        BuildOrthographic(cx, cy);
}

void CCamera::Update()
{
    if (dirty)
        RebuildMatrices();
    if (IsPerspective()) {
        const CRoom* room = g_RunRoom;
        if (room != nullptr)
            View_SetVisibleArea(0.0f, 0.0f, float(room->width), float(room->height), 0.0f);
        else
            View_SetVisibleArea(0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    } else {
        // The clip-space axes taken back into the room give the size and the turn.
        auto image = [this](float x, float y) { return Matrix_TransformPoint(invViewProjMat, {x, y, 0.0f}); };
        const Vec3 left = image(-1, 0), right = image(1, 0), bottom = image(0, -1), top = image(0, 1);
        const float width = std::hypot(right.x - left.x, right.y - left.y, right.z - left.z);
        const Vec3 axis = {top.x - bottom.x, top.y - bottom.y, top.z - bottom.z};
        const float height = std::hypot(axis.x, axis.y, axis.z);
        float turn = 0.0f;
        if (height > 0.0f) {
            turn = std::acos(std::clamp(axis.y / height, -1.0f, 1.0f));
            if (axis.x < 0.0f)
                turn = 2.0f * kPi - turn;
        }
        const float eyeX = invViewMat.at(3, 0), eyeY = invViewMat.at(3, 1);
        View_SetVisibleArea(eyeX - width * 0.5f, eyeY - height * 0.5f, width, height, turn / kDegToRad);
    }
    const Matrix4 projection = RendererProjection();
    GR_SetMatrices(nullptr, &viewMat, &projection);
}

float Camera_FollowAxis(float current, float size, float border, float speed, float target, float roomSize)
{
    // Keep the target `border` inside the edges (centred when the view is
    // too small for both borders), stay inside the room, move at most
    // `speed` from where the view is.
    float edge = current;
    if (size <= 2.0f * border)
        edge = target - size * 0.5f;
    else if (current > target - border)
        edge = target - border;
    else if (target + border > current + size)
        edge = target + border - size;
    edge = std::max(edge, 0.0f);
    if (edge + size > roomSize)
        edge = roomSize - size;
    if (speed >= 0.0f)
        edge = std::clamp(edge, current - speed, current + speed);
    return edge;
}

void CCamera::FollowPoint(float x, float y)
{
    const CRoom* room = g_RunRoom;
    constexpr float kNoRoom = std::numeric_limits<float>::infinity();
    viewX = Camera_FollowAxis(viewX, viewWidth, borderX, speedX, std::floor(x),
                              room != nullptr ? float(room->width) : kNoRoom);
    viewY = Camera_FollowAxis(viewY, viewHeight, borderY, speedY, std::floor(y),
                              room != nullptr ? float(room->height) : kNoRoom);
    RebuildMatrices();
}

void CCamera::UpdateFollow()
{
    if (RunScript(&updateScript))
        return;
    float x, y;
    if (target >= 0 && Camera_FollowedPosition(target, &x, &y))
        FollowPoint(x, y);
    if (dirty)
        RebuildMatrices();
}

void CCamera::CopyFrom(const CCamera& other)
{
    projMat = other.projMat;
    viewMat = other.viewMat;
    viewProjMat = other.viewProjMat;
    invProjMat = other.invProjMat;
    invViewMat = other.invViewMat;
    invViewProjMat = other.invViewProjMat;
    viewX = other.viewX;
    viewY = other.viewY;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    angle = other.angle;
}

void CCamera::SetScript(RValue* slot, const RValue* value, const char* builtin)
{
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        break;
    case KIND_OBJECT:
        if (value->obj != nullptr) {
            if (proxy == nullptr)
                proxy = new Camera_GCProxy(this);
            break;
        }
        [[fallthrough]];
    default:
        Error_Report("%s :: invalid script reference", builtin);
        return;
    }
    GCContextScope context(proxy);
    RValue_Assign(slot, value);
}

void CCamera::SetBeginScript(const RValue* value) { SetScript(&beginScript, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue* value) { SetScript(&endScript, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue* value) { SetScript(&updateScript, value, "camera_set_update_script"); }

bool CCamera::RunScript(const RValue* slot)
{
    // Error messages name the camera while its script runs.
    struct OwnerScope {
        int saved = CurrentEvent.objectIndex;
        explicit OwnerScope(int owner) { CurrentEvent.objectIndex = owner; }
        ~OwnerScope() { CurrentEvent.objectIndex = saved; }
    };
    TBObjectBase* self = g_ScriptInstance;
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    bool called = false;
    if (RValue_Kind(slot) == KIND_OBJECT) {
        OwnerScope owner(id);
        called = Call_IfCallableOnSelf(self, &result, slot, 0, nullptr) != 1;
    } else {
        const int32_t script = RValue_GetInt32(slot);
        if (script != -1) {
            OwnerScope owner(id);
            called = Script_RunByIndex(script, self, self, 0, &result, nullptr);
        }
    }
    RValue_FreeIfRef(&result);
    return called;
}

// --- the table ---------------------------------------------------------------------------------

CCamera* Camera_Create()
{
    int32_t slot = FirstEmptySlot();
    if (slot < 0) {
        slot = int32_t(g_Cameras.size());
        const size_t grown = std::max<size_t>(g_Cameras.size() * 2, size_t(g_SearchStart) + 1);
        g_Cameras.resize(grown, nullptr);
        slot = std::max(slot, g_SearchStart);
    }
    auto* camera = new CCamera();
    camera->id = slot;
    g_Cameras[size_t(slot)] = camera;
    g_Cache = slot;
    g_LastCreated = slot;
    return camera;
}

CCamera* Camera_Find(int32_t id)
{
    if (id == -1)
        return nullptr;
    if (g_Cache >= 0 && g_Cache < int32_t(g_Cameras.size())) {
        CCamera* cached = g_Cameras[size_t(g_Cache)];
        if (cached != nullptr && cached->id == id)
            return cached;
    }
    for (CCamera* fixed : g_Fixed)
        if (fixed != nullptr && fixed->id == id)
            return fixed;
    // A camera's id is its slot.
    if (id < 0 || id >= int32_t(g_Cameras.size()) || g_Cameras[size_t(id)] == nullptr)
        return nullptr;
    g_Cache = id;
    return g_Cameras[size_t(id)];
}

CCamera* Camera_SetActive(int32_t id)
{
    g_Active = Camera_Find(id);
    return g_Active;
}

CCamera* Camera_GetActive() { return g_Active; }

void Camera_Destroy(int32_t id)
{
    CCamera* camera = Camera_Find(id);
    if (camera == nullptr)
        return;
    SurfaceStack_ForgetCamera(id);
    g_Cameras[size_t(id)] = nullptr;
    if (g_Cache == id)
        g_Cache = -1;
    Release(camera);
    Camera_SetupRoomViews();
}

void Camera_PlaceAt(CCamera* camera, int32_t index)
{
    if (camera == nullptr || index < 0)
        return;
    const size_t capacity = g_Cameras.size();
    if (size_t(index) >= capacity) {
        size_t grown = capacity * 2;
        if (grown <= size_t(index))
            grown = size_t(index) + 16;
        g_Cameras.resize(grown, nullptr);
    }
    if (g_Cameras[size_t(index)] != nullptr && g_Cameras[size_t(index)] != camera)
        Camera_Destroy(index);
    camera->id = index;
    g_Cameras[size_t(index)] = camera;
}

int32_t Camera_Clone(int32_t id)
{
    const CCamera* source = Camera_Find(id);
    if (source == nullptr)
        return -1;
    CCamera* camera = Camera_Create();
    camera->viewX = source->viewX;
    camera->viewY = source->viewY;
    camera->viewWidth = source->viewWidth;
    camera->viewHeight = source->viewHeight;
    camera->speedX = source->speedX;
    camera->speedY = source->speedY;
    camera->borderX = source->borderX;
    camera->borderY = source->borderY;
    camera->angle = source->angle;
    camera->target = source->target;
    camera->SetBeginScript(&source->beginScript);
    camera->SetEndScript(&source->endScript);
    camera->SetUpdateScript(&source->updateScript);
    camera->SetViewMat(source->viewMat);
    camera->SetProjMat(source->projMat);
    camera->madeForRoomView = true;
    camera->keep = source->keep;
    return camera->id;
}

namespace {

// A room view's camera starts unturned from a fresh camera's state, so its
// matrices follow from its centre and size alone; rooms mostly repeat one
// rectangle (their unused views keep the same settings), and the load
// builds each run of equal rectangles once (three 4 x 4 inverses a camera).
// The matrices a build writes:
constexpr Matrix4 CCamera::*kBuiltMatrices[] = {&CCamera::projMat,    &CCamera::viewMat,    &CCamera::viewProjMat,
                                                &CCamera::invProjMat, &CCamera::invViewMat, &CCamera::invViewProjMat};
struct ViewMatrices {
    bool made = false;
    float key[4] = {}; // centre x, centre y, width, height, compared bit for bit
    Matrix4 matrices[std::size(kBuiltMatrices)];
    bool plain = true;
};
ViewMatrices g_LastViewMatrices;

} // namespace

int32_t Camera_CreateFromRoomView(const RoomView& view)
{
    CCamera* camera = Camera_Create();
    camera->viewX = view.viewX;
    camera->viewY = view.viewY;
    camera->viewWidth = view.viewWidth;
    camera->viewHeight = view.viewHeight;
    camera->speedX = float(view.speedH);
    camera->speedY = float(view.speedV);
    camera->borderX = float(view.borderH);
    camera->borderY = float(view.borderV);
    camera->angle = 0.0f;
    camera->target = view.objectFollowed;
    const float key[4] = {view.viewX + view.viewWidth * 0.5f, view.viewY + view.viewHeight * 0.5f, view.viewWidth,
                          view.viewHeight};
    ViewMatrices& last = g_LastViewMatrices;
    if (last.made && std::memcmp(key, last.key, sizeof key) == 0) {
        for (size_t i = 0; i < std::size(kBuiltMatrices); ++i)
            camera->*kBuiltMatrices[i] = last.matrices[i];
        camera->plain = last.plain;
        camera->dirty = false;
        return camera->id;
    }
    camera->BuildOrthographic(key[0], key[1]);
    last.made = true;
    std::memcpy(last.key, key, sizeof key);
    for (size_t i = 0; i < std::size(kBuiltMatrices); ++i)
        last.matrices[i] = camera->*kBuiltMatrices[i];
    last.plain = camera->plain;
    return camera->id;
}

void Camera_SetSearchStartAfterLast()
{
    if (g_LastCreated >= 0)
        g_SearchStart = g_LastCreated;
}

int32_t Camera_Capacity() { return int32_t(g_Cameras.size()); }

int32_t Camera_CreateDefault()
{
    g_DefaultId = Camera_Create()->id;
    return g_DefaultId;
}

int32_t Camera_GetDefaultId() { return g_DefaultId; }
void Camera_SetDefaultId(int32_t id) { g_DefaultId = id; }

void Camera_StartRoom()
{
    if (g_ScriptInstance == nullptr) {
        // At (0, 0) with id 0 and an object index past the last object: it
        // belongs to no object and is never placed in a room.
        g_ScriptInstance = new CInstance(0.0f, 0.0f, 0, Object_Count(), false);
        GC_AddRootObject(g_ScriptInstance);
    }
    Camera_SetupRoomViews();
}

void Camera_SetupRoomViews()
{
    const CRoom* room = g_RunRoom;
    if (room == nullptr)
        return;
    // Emptied first: a fixed slot may still name a camera that is gone.
    std::fill(std::begin(g_Fixed), std::end(g_Fixed), nullptr);
    CCamera* fixed[kFixedSlots];
    fixed[0] = Camera_Find(g_DefaultId);
    for (int32_t i = 0; i < 8; ++i)
        fixed[i + 1] = Camera_Find(room->views[i].camera);
    std::copy(std::begin(fixed), std::end(fixed), g_Fixed);
}

namespace {
// The collector owns instances: the script instance is only let go.
void ForgetScriptInstance()
{
    if (g_ScriptInstance != nullptr)
        GC_RemoveRootObject(g_ScriptInstance);
    g_ScriptInstance = nullptr;
}
} // namespace

void Camera_EndRoom()
{
    ForgetScriptInstance();
    for (int32_t i = std::max(g_SearchStart, 0); i < int32_t(g_Cameras.size()); ++i) {
        const CCamera* camera = g_Cameras[size_t(i)];
        if (camera != nullptr && camera->madeForRoomView && !camera->keep)
            Camera_Destroy(i);
    }
    std::fill(std::begin(g_Fixed), std::end(g_Fixed), nullptr);
}

CCamera* Camera_FixedSlot(int32_t slot) { return slot >= 0 && slot < kFixedSlots ? g_Fixed[slot] : nullptr; }

CInstance* Camera_ScriptInstance() { return g_ScriptInstance; }

void Camera_FreeAll()
{
    std::fill(std::begin(g_Fixed), std::end(g_Fixed), nullptr);
    g_Active = nullptr;
    for (CCamera*& camera : g_Cameras) {
        delete camera;
        camera = nullptr;
    }
    ForgetScriptInstance();
    g_Cache = -1;
}

void Camera_Shutdown()
{
    Camera_FreeAll();
    g_Cameras.assign(1, nullptr);
    g_Cameras.shrink_to_fit();
    g_SearchStart = 0;
    g_LastCreated = -1;
    g_DefaultId = -1;
}

// --- saved games -------------------------------------------------------------------------------

namespace {

// The saved fields in their order.
std::array<Matrix4*, 6> SavedMatrices(CCamera* c)
{
    return {&c->projMat, &c->viewMat, &c->viewProjMat, &c->invProjMat, &c->invViewMat, &c->invViewProjMat};
}
std::array<float*, 9> SavedFloats(CCamera* c)
{
    return {&c->viewX, &c->viewY, &c->viewWidth, &c->viewHeight, &c->speedX,
            &c->speedY, &c->borderX, &c->borderY, &c->angle};
}
std::array<RValue*, 3> Scripts(CCamera* c) { return {&c->beginScript, &c->endScript, &c->updateScript}; }

void Write(IBuffer* buffer, int type, double value)
{
    RValue v;
    RValue_FromReal(&v, value);
    buffer->WriteTyped(type, &v);
}

// One typed value; false once the section has run out.
bool Read(IBuffer* buffer, int type, RValue* out)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    return buffer->ReadTyped(type, out) == 0 && RValue_IsNumericKind(out->kind);
}
bool ReadInt(IBuffer* buffer, int32_t* out)
{
    RValue v;
    if (!Read(buffer, BUFFER_S32, &v))
        return false;
    *out = RValue_GetInt32(&v);
    return true;
}
bool ReadFloat(IBuffer* buffer, float* out)
{
    RValue v;
    if (!Read(buffer, BUFFER_F32, &v))
        return false;
    *out = float(RValue_GetReal(&v));
    return true;
}

// The fields of one saved camera after its presence flag; false when the section ran out.
bool ReadCamera(IBuffer* buffer, CCamera* c)
{
    int32_t savedId, n;
    if (!ReadInt(buffer, &savedId))
        return false;
    for (Matrix4* m : SavedMatrices(c))
        for (float& f : m->m)
            if (!ReadFloat(buffer, &f))
                return false;
    for (float* f : SavedFloats(c))
        if (!ReadFloat(buffer, f))
            return false;
    if (!ReadInt(buffer, &c->target))
        return false;
    for (RValue* script : Scripts(c)) {
        if (!ReadInt(buffer, &n))
            return false;
        RValue_FromReal(script, n);
    }
    for (bool* flag : {&c->plain, &c->dirty}) {
        if (!ReadInt(buffer, &n))
            return false;
        *flag = n != 0;
    }
    return true;
}

} // namespace

void Camera_WriteAllToBuffer(IBuffer* buffer)
{
    Write(buffer, BUFFER_S32, double(g_Cameras.size()));
    for (CCamera* c : g_Cameras) {
        Write(buffer, BUFFER_S32, c != nullptr ? 1 : 0);
        if (c == nullptr)
            continue;
        Write(buffer, BUFFER_S32, c->id);
        for (const Matrix4* m : SavedMatrices(c))
            for (float f : m->m)
                Write(buffer, BUFFER_F32, f);
        for (const float* f : SavedFloats(c))
            Write(buffer, BUFFER_F32, *f);
        Write(buffer, BUFFER_S32, c->target);
        // A method is not saved: its slot reads back as no script.
        for (const RValue* script : Scripts(c))
            Write(buffer, BUFFER_S32, RValue_Kind(script) == KIND_OBJECT ? -1 : RValue_GetInt32(script));
        Write(buffer, BUFFER_S32, c->plain ? 1 : 0);
        Write(buffer, BUFFER_S32, c->dirty ? 1 : 0);
    }
}

bool Camera_ReadSaved(IBuffer* buffer, std::vector<CCamera*>* cameras)
{
    int32_t count = 0;
    if (!ReadInt(buffer, &count) || count < 0)
        return false;
    // The count and the flags come from the file: the walk ends where the
    // section does, a camera goes to the slot its flag was read for (the
    // saved id is that slot), so nothing read makes the table larger than
    // the section.
    for (int32_t i = 0; i < count; ++i) {
        int32_t present;
        if (!ReadInt(buffer, &present))
            return false;
        if (present == 0)
            continue;
        auto* camera = new CCamera();
        camera->id = i;
        if (!ReadCamera(buffer, camera)) {
            delete camera;
            return false;
        }
        cameras->push_back(camera);
    }
    return true;
}

void Camera_InstallSaved(std::vector<CCamera*>* cameras)
{
    for (int32_t i = 0; i < int32_t(g_Cameras.size()); ++i)
        Camera_Destroy(i);
    for (CCamera* camera : *cameras)
        Camera_PlaceAt(camera, camera->id);
    cameras->clear();
}

bool Camera_ReadAllFromBuffer(IBuffer* buffer)
{
    // A section cut short keeps the cameras read before the cut.
    std::vector<CCamera*> cameras;
    Camera_ReadSaved(buffer, &cameras);
    Camera_InstallSaved(&cameras);
    return true;
}
