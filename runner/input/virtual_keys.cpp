#include "input/virtual_keys.h"

#include "core/window.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/window_geometry.h"
#include "input/io.h"
#include "room/room_draw.h"
#include "room/room_save.h"
#include "room/room_table.h"
#include "value/ibuffer.h"

#include <cstring>

VirtualKeyTable g_VirtualKeys;

namespace {

// Window pixels into the GUI, as the GUI mapping's inverse takes them.
struct GuiPoint {
    float m00, m10, m30, m01, m11, m31;
    void Map(int32_t x, int32_t y, int32_t* gx, int32_t* gy) const
    {
        *gx = int32_t(float(x) * m00 + float(y) * m10 + m30);
        *gy = int32_t(float(x) * m01 + float(y) * m11 + m31);
    }
};

GuiPoint GuiWindowTransform()
{
    Matrix4 view, inverse;
    float sx, sy, ox, oy;
    GUI_ComputeMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
    return {inverse.at(0, 0), inverse.at(1, 0), inverse.at(3, 0), inverse.at(0, 1), inverse.at(1, 1), inverse.at(3, 1)};
}

VirtualKey* ByHandle(int32_t handle)
{
    const int32_t i = handle - 1;
    return g_VirtualKeys.exists && i >= 0 && i < g_VirtualKeys.count ? &g_VirtualKeys.records[i] : nullptr;
}

uint32_t BitOf(int32_t i) { return i < 32 ? 1u << i : 0u; }

// Sets the step's pressed, held or released entry of a key or a device-0 button.
void Apply(const VirtualKey& k, bool touched, bool changed)
{
    IOStepState& s = g_IOStep;
    uint8_t *held, *pressed, *released;
    if (k.key != 0) {
        if (k.key < 0 || k.key >= kIOKeyCount)
            return;
        held = &s.keyHeld[k.key];
        pressed = &s.keyPressed[k.key];
        released = &s.keyReleased[k.key];
    } else {
        // A record without a key or a button acts on nothing.
        if (k.mouseButton < 1 || k.mouseButton > kIOMouseButtons)
            return;
        held = &s.mouseHeld[k.mouseButton - 1];
        pressed = &s.mousePressed[k.mouseButton - 1];
        released = &s.mouseReleased[k.mouseButton - 1];
    }
    if (touched && changed)
        *pressed = 1;
    else if (touched)
        *held = 1;
    else if (changed)
        *released = 1;
}

struct DrawVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
constexpr uint32_t kVertexFormat = sizeof(DrawVertex); // position, colour and texture coordinates
static_assert(kVertexFormat == 24);

} // namespace

void VirtualKeys_Create()
{
    VirtualKeyTable& t = g_VirtualKeys;
    std::memset(&t, 0, sizeof t);
    for (int32_t i = 0; i < kVirtualKeyRecords; ++i)
        t.records[i].index = int16_t(i);
    t.count = kVirtualKeyRecords;
    t.exists = true;
}

void VirtualKeys_Free()
{
    g_VirtualKeys.exists = false;
    g_VirtualKeys.count = 0;
}

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key)
{
    VirtualKeyTable& t = g_VirtualKeys;
    if (!t.exists)
        return -1;
    for (int32_t i = 0; i < t.count; ++i) {
        VirtualKey& k = t.records[i];
        if (k.flags != 0)
            continue;
        k.x1 = x;
        k.y1 = y;
        k.width = width;
        k.height = height;
        k.x2 = x + width;
        k.y2 = y + height;
        k.key = key;
        k.flags = VIRTUAL_KEY_IN_USE;
        k.extra[0] = k.extra[1] = 0;
        k.mouseButton = 0;
        return k.index + 1;
    }
    return -1;
}

void VirtualKey_Delete(int32_t handle)
{
    if (VirtualKey* k = ByHandle(handle))
        k->flags = 0;
}

void VirtualKey_Show(int32_t handle)
{
    if (VirtualKey* k = ByHandle(handle))
        k->flags |= VIRTUAL_KEY_VISIBLE;
}

void VirtualKey_Hide(int32_t handle)
{
    if (VirtualKey* k = ByHandle(handle))
        k->flags &= int16_t(~VIRTUAL_KEY_VISIBLE);
}

void VirtualKeys_ClearAll()
{
    if (!g_VirtualKeys.exists)
        return;
    for (VirtualKey& k : g_VirtualKeys.records)
        k.flags = 0;
}

void IO_UpdateVirtualKeys()
{
    VirtualKeyTable& t = g_VirtualKeys;
    if (!t.exists)
        return;
    uint32_t bits = 0;
    bool mapped = false;
    GuiPoint gui{};
    for (TouchPointer& p : TouchPointerPrevious) {
        if (p.state >= 0)
            continue;
        if (!mapped) {
            gui = GuiWindowTransform();
            mapped = true;
        }
        int32_t gx, gy;
        gui.Map(p.x, p.y, &gx, &gy);
        for (int32_t i = 0; i < t.count; ++i) {
            const VirtualKey& k = t.records[i];
            if ((k.flags & VIRTUAL_KEY_IN_USE) && k.x1 <= gx && gx < k.x2 && k.y1 <= gy && gy < k.y2)
                bits |= BitOf(i);
        }
        p.state = 0; // each down pointer is used once
    }
    for (int32_t i = 0; i < t.count; ++i) {
        const VirtualKey& k = t.records[i];
        if (!(k.flags & VIRTUAL_KEY_IN_USE))
            continue;
        const uint32_t b = BitOf(i);
        Apply(k, (bits & b) != 0, ((bits ^ t.touchBits) & b) != 0);
    }
    t.touchBits = bits;
}

void IO_DrawVirtualKeys()
{
    const VirtualKeyTable& t = g_VirtualKeys;
    if (!t.exists)
        return;
    int visible = 0;
    for (int32_t i = 0; i < t.count; ++i)
        visible += (t.records[i].flags & VIRTUAL_KEY_VISIBLE) ? 1 : 0;
    if (visible == 0)
        return;
    const float windowW = float(Window_GetClientWidth()), windowH = float(Window_GetClientHeight());
    const RoomDrawState& s = g_RoomDrawState;
    const float guiW = s.guiWidth < 0 ? windowW : float(s.guiWidth);
    const float guiH = s.guiHeight < 0 ? windowH : float(s.guiHeight);
    // The overlay draws in window pixels, between whatever the frame drew and its end.
    Matrix4 saved[3];
    for (int slot : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION})
        GR_GetMatrix(slot, saved[slot]);
    const Matrix4 identity = Matrix_Identity();
    Matrix4 projection;
    Matrix_BuildOrtho(projection, windowW, -windowH, 0.0f, 1.0f);
    Matrix4 view = identity;
    view.at(3, 0) = -windowW / 2;
    view.at(3, 1) = -windowH / 2;
    GR_SetMatrices(&identity, &view, &projection);
    auto* v = static_cast<DrawVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, kVertexFormat, visible * 6));
    float left, top, right, bottom;
    Window_GetViewportRect(&left, &top, &right, &bottom);
    const float ox = left, oy = top;
    const auto wx = [&](int32_t x) { return float(x) / guiW * (windowW - 2 * ox) + ox; };
    const auto wy = [&](int32_t y) { return float(y) / guiH * (windowH - 2 * oy) + oy; };
    for (int32_t i = 0; i < t.count; ++i) {
        const VirtualKey& k = t.records[i];
        if (!(k.flags & VIRTUAL_KEY_VISIBLE))
            continue;
        const float x1 = wx(k.x1), y1 = wy(k.y1), x2 = wx(k.x2), y2 = wy(k.y2);
        const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
        for (const auto& c : corners)
            *v++ = {0.0f, 0.0f, 0xFFFFFFFFu, c[0], c[1], 0.5f};
    }
    GR_SetMatrices(&saved[MATRIX_WORLD], &saved[MATRIX_VIEW], &saved[MATRIX_PROJECTION]);
}

void IO_WriteStateToBuffer(IBuffer* buffer)
{
    const VirtualKeyTable& t = g_VirtualKeys;
    const int32_t count = t.exists ? t.count : 0;
    SavedState_PutS32(buffer, kVirtualKeyTag);
    SavedState_PutS32(buffer, count);
    for (int32_t i = 0; i < count; ++i) {
        const VirtualKey& k = t.records[i];
        SavedState_Put(buffer, BUFFER_S16, k.flags);
        SavedState_Put(buffer, BUFFER_S16, k.index);
        for (int32_t field : {k.x1, k.y1, k.x2, k.y2, k.width, k.height, k.extra[0], k.extra[1], k.key, k.mouseButton})
            SavedState_PutS32(buffer, field);
    }
}

bool IO_ReadStateFromBuffer(IBuffer* buffer)
{
    SavedStateReader r(buffer);
    if (r.S32() != kVirtualKeyTag)
        return false;
    int32_t count = 0;
    if (!r.Count(&count, kVirtualKeyRecords))
        return false;
    // Read whole before anything changes: a table cut short leaves the running one.
    VirtualKey read[kVirtualKeyRecords];
    for (int32_t i = 0; i < count; ++i) {
        VirtualKey& k = read[i];
        k.flags = int16_t(r.S16());
        k.index = int16_t(r.S16());
        for (int32_t* field : {&k.x1, &k.y1, &k.x2, &k.y2, &k.width, &k.height, &k.extra[0], &k.extra[1], &k.key,
                               &k.mouseButton})
            *field = r.S32();
    }
    if (!r.Ok())
        return false;
    VirtualKeyTable& t = g_VirtualKeys;
    if (!t.exists)
        VirtualKeys_Create();
    std::memcpy(t.records, read, sizeof(VirtualKey) * size_t(count));
    t.count = count;
    return true;
}
