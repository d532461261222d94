// The motion model of instances: speed and direction coupled to hspeed and
// vspeed, the shape setters, friction and gravity, path following, and the
// bounding box. All motion arithmetic, trigonometry included, runs in single
// precision; angles are degrees with y growing downwards.
#include "core/instance.h"
#include "core/instance_box.h"

#include "core/options.h"
#include "core/spatial_index.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMotionPi = 3.1415927f;
constexpr float kSnap = 0.0001f;

float Radians(float degrees)
{
    return degrees * kMotionPi / 180.0f;
}

// A value within 0.0001 of a whole number becomes that number.
float SnapWhole(float v)
{
    const float whole = std::round(v);
    return std::fabs(v - whole) < kSnap ? whole : v;
}

// The path's point at a position; the origin when paths are missing.
void PathPoint(int32_t path, float position, float* px, float* py, float* speedFactor)
{
    *px = *py = 0.0f;
    *speedFactor = 100.0f;
    if (g_InstanceHooks.pathPositionAt != nullptr)
        g_InstanceHooks.pathPositionAt(path, position, px, py, speedFactor);
}

bool PathLength(int32_t path, float* length)
{
    return g_InstanceHooks.pathLength != nullptr && g_InstanceHooks.pathLength(path, length);
}

} // namespace

// --- speed and direction -----------------------------------------------------------------------

void CInstance::ComputeDirectionSpeed()
{
    float d;
    if (hspeed != 0.0f) {
        d = std::atan2(vspeed, hspeed) * 180.0f / kMotionPi;
        d = d <= 0.0f ? -d : 360.0f - d;
    } else {
        d = vspeed > 0.0f ? 270.0f : vspeed < 0.0f ? 90.0f : 0.0f;
    }
    direction = std::fmod(SnapWhole(d), 360.0f);
    speed = SnapWhole(std::sqrt(hspeed * hspeed + vspeed * vspeed));
    flags |= INSTANCE_BBOX_DIRTY;
    RefreshCollisionList();
    Instance_NoteMotion(this);
}

void CInstance::ComputeHVSpeed()
{
    const float r = Radians(direction);
    hspeed = SnapWhole(std::cos(r) * speed);
    vspeed = SnapWhole(-std::sin(r) * speed);
    flags |= INSTANCE_BBOX_DIRTY;
    RefreshCollisionList();
    Instance_NoteMotion(this);
}

void CInstance::SetHSpeed(float value)
{
    if (value == hspeed)
        return;
    hspeed = value;
    ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(float value)
{
    if (value == vspeed)
        return;
    vspeed = value;
    ComputeDirectionSpeed();
}

void CInstance::SetSpeed(float value)
{
    if (value == speed)
        return;
    speed = value;
    ComputeHVSpeed();
}

void CInstance::SetDirection(float value)
{
    float d = std::fmod(value, 360.0f);
    if (d < 0.0f)
        d += 360.0f;
    direction = d;
    ComputeHVSpeed();
}

void CInstance::AddMotion(float dir, float length)
{
    const float r = Radians(dir);
    hspeed += std::cos(r) * length;
    vspeed -= std::sin(r) * length;
    ComputeDirectionSpeed();
}

namespace {

// What a move asks beyond the position: the lists of an instance in a
// collision role, and the motion phase's note of a position that is not a
// number (the phase sets it again every step). Out of the line of most moves,
// whose instances have no role.
[[gnu::noinline]] void NoteMove(CInstance* i, bool listed)
{
    if (listed)
        i->RefreshCollisionList();
    if (i->x != i->x || i->y != i->y)
        Instance_NoteMotion(i);
}

} // namespace

void CInstance::SetPosition(float newX, float newY)
{
    if (newX == x && newY == y && skeleton == nullptr)
        return;
    flags |= INSTANCE_BBOX_DIRTY;
    x = newX;
    y = newY;
    const bool listed = object != nullptr && Instance_InIndexRole(this);
    if (listed || newX != newX || newY != newY)
        NoteMove(this, listed);
}

void CInstance::SetFriction(float value)
{
    friction = value;
    Instance_NoteMotion(this);
}

void CInstance::SetGravity(float value)
{
    gravity = value;
    Instance_NoteMotion(this);
}

// --- shape ---------------------------------------------------------------------------------------

void CInstance::RefreshPlainDrawFlag()
{
    const bool plain = image_xscale == 1.0f && image_yscale == 1.0f && image_angle == 0.0f &&
                       image_blend == 0xFFFFFF && image_alpha == 1.0f;
    flags = plain ? flags | INSTANCE_PLAIN_DRAW : flags & ~INSTANCE_PLAIN_DRAW;
}

namespace {

void SetShapeField(CInstance* instance, float CInstance::*field, float value)
{
    if (instance->*field == value)
        return;
    instance->*field = value;
    instance->RefreshPlainDrawFlag();
    instance->flags |= INSTANCE_BBOX_DIRTY;
    instance->RefreshCollisionList();
}

} // namespace

void CInstance::SetImageAngle(float value)
{
    SetShapeField(this, &CInstance::image_angle, value);
}

void CInstance::SetImageXScale(float value)
{
    SetShapeField(this, &CInstance::image_xscale, value);
}

void CInstance::SetImageYScale(float value)
{
    SetShapeField(this, &CInstance::image_yscale, value);
}

void CInstance::SetMask(int32_t mask)
{
    if (mask == mask_index)
        return;
    mask_index = mask;
    flags |= INSTANCE_BBOX_DIRTY;
    RefreshCollisionList();
}

// --- path and timeline state ---------------------------------------------------------------------

PathTimelineState* CInstance::PathState()
{
    if (pathState == nullptr) {
        pathState = new PathTimelineState();
        Instance_NoteMotion(this); // an instance with path state is walked by the motion phase
    }
    return pathState;
}

void CInstance::SetPathIndex(int32_t value) { PathState()->path_index = value; }
void CInstance::SetPathPosition(float value) { PathState()->path_position = std::clamp(value, 0.0f, 1.0f); }
void CInstance::SetPathPositionPrevious(float value)
{
    PathState()->path_positionprevious = std::clamp(value, 0.0f, 1.0f);
}
void CInstance::SetPathSpeed(float value) { PathState()->path_speed = value; }
void CInstance::SetPathScale(float value) { PathState()->path_scale = value; }
void CInstance::SetPathOrientation(float value) { PathState()->path_orientation = value; }
void CInstance::SetPathEndAction(int32_t value) { PathState()->path_endaction = value; }
void CInstance::SetPathOriginX(float value) { PathState()->pathOriginX = value; }
void CInstance::SetPathOriginY(float value) { PathState()->pathOriginY = value; }
void CInstance::SetTimelineIndex(int32_t value) { PathState()->timeline_index = value; }
void CInstance::SetTimelinePrevious(float value) { PathState()->timelinePrevious = value; }
void CInstance::SetTimelinePosition(float value) { PathState()->timeline_position = value; }
void CInstance::SetTimelineSpeed(float value) { PathState()->timeline_speed = value; }

// --- steps ----------------------------------------------------------------------------------------

void CInstance::ApplyFrictionGravity()
{
    if (friction != 0.0f) {
        const float n = speed > 0.0f ? speed - friction : speed + friction;
        if ((speed > 0.0f && n < 0.0f) || (speed < 0.0f && n > 0.0f)) {
            speed = 0.0f;
            ComputeHVSpeed();
        } else if (speed != 0.0f && n != speed) {
            speed = n;
            ComputeHVSpeed();
        }
    }
    if (gravity != 0.0f) {
        const float r = Radians(gravity_direction);
        hspeed += std::cos(r) * gravity;
        vspeed -= std::sin(r) * gravity;
        ComputeDirectionSpeed();
    }
}

bool CInstance::AdvancePath()
{
    PathTimelineState* p = pathState;
    float length = 0.0f;
    if (p == nullptr || !PathLength(p->path_index, &length) || length <= 0.0f)
        return false;
    const int32_t path = p->path_index;
    float px, py, s;
    PathPoint(path, p->path_position, &px, &py, &s);
    float a = p->path_position + p->path_speed * s / (100.0f * p->path_scale) / length;
    p->path_position = std::clamp(a, 0.0f, 1.0f);

    float firstX, firstY, lastX, lastY, unused;
    PathPoint(path, 0.0f, &firstX, &firstY, &unused);
    const float theta = Radians(p->path_orientation);
    const float sinT = std::sin(theta), cosT = std::cos(theta);

    bool ended = false;
    if ((a >= 1.0f || a <= 0.0f) && p->path_speed != 0.0f) {
        ended = true;
        const bool atStart = a < 0.0f || (a == 0.0f && p->path_speed < 0.0f);
        const bool atEnd = a > 1.0f || (a == 1.0f && p->path_speed > 0.0f);
        switch (p->path_endaction) {
        case 0: // stop
            if (atStart)
                a = 0.0f;
            else if (atEnd)
                a = 1.0f;
            p->path_index = -1;
            break;
        case 1: // restart
            a += atStart ? 1.0f : atEnd ? -1.0f : 0.0f;
            break;
        case 2: { // continue: the path starts again where it ended
            PathPoint(path, 1.0f, &lastX, &lastY, &unused);
            const float ex = lastX - firstX, ey = lastY - firstY;
            const float dx = (ey * sinT + ex * cosT) * p->path_scale;
            const float dy = (ey * cosT - ex * sinT) * p->path_scale;
            if (atStart) {
                p->pathOriginX -= dx;
                p->pathOriginY -= dy;
                a += 1.0f;
            } else if (atEnd) {
                p->pathOriginX += dx;
                p->pathOriginY += dy;
                a -= 1.0f;
            }
            break;
        }
        case 3: // reverse
            if (atStart) {
                a = -a;
                p->path_speed = std::fabs(p->path_speed);
            } else if (atEnd) {
                p->path_speed = -std::fabs(p->path_speed);
                a = 2.0f - a;
            }
            break;
        default:
            a = 1.0f;
            p->path_index = -1;
            break;
        }
        p->path_position = std::clamp(a, 0.0f, 1.0f);
    }

    PathPoint(path, a, &px, &py, &s);
    px -= firstX;
    py -= firstY;
    const float nx = (py * sinT + px * cosT) * p->path_scale + p->pathOriginX;
    const float ny = (py * cosT - px * sinT) * p->path_scale + p->pathOriginY;
    SetHSpeed(nx - x);
    SetVSpeed(ny - y);
    if (speed != 0.0f) {
        speed = 0.0f;
        ComputeHVSpeed();
    }
    SetPosition(nx, ny);
    return ended;
}

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction)
{
    PathTimelineState* p = PathState();
    p->path_index = path;
    if (path < 0)
        return;
    float length = 0.0f;
    if (!PathLength(path, &length) || length <= 0.0f) {
        p->path_index = -1;
        return;
    }
    p->path_speed = pathSpeed;
    p->path_position = pathSpeed >= 0.0f ? 0.0f : 1.0f;
    p->path_positionprevious = p->path_position;
    p->path_scale = scale;
    if (scale < 0.0f) {
        p->path_index = -1;
        return;
    }
    p->path_orientation = orientation;
    p->path_endaction = endAction;
    float px, py, s;
    if (relative) {
        p->pathOriginX = x;
        p->pathOriginY = y;
    } else {
        PathPoint(path, pathSpeed < 0.0f ? 1.0f : 0.0f, &px, &py, &s);
        SetPosition(px, py);
        PathPoint(path, 0.0f, &p->pathOriginX, &p->pathOriginY, &s);
    }
}

// --- bounding box -----------------------------------------------------------------------------------

namespace {

// The box of a known shape by the whole rule: turned, nine-sliced, edges
// rounded to integers or not.
bool ShapeBox(const CInstance* i, const SpriteShape& s, float px, float py, float out[4])
{
    const bool integer = g_Options.Has(OptionBit_CollisionCompat);
    const bool nine = s.nineSlice && g_InstanceHooks.spriteScaledBox != nullptr;
    float box[4];
    if (nine)
        g_InstanceHooks.spriteScaledBox(Instance_CollisionIndex(i), i->image_xscale, i->image_yscale, box);
    float l, t, r, b;
    if (i->image_angle == 0.0f) {
        float e[4];
        if (nine) {
            e[0] = box[0] + px;
            e[1] = box[1] + py;
            e[2] = box[2] + px;
            e[3] = box[3] + py;
        } else {
            InstanceBox_PlainEdges(i, s, px, py, e);
        }
        if (integer) {
            for (float& v : e)
                v = std::nearbyint(v);
        }
        float o[4];
        InstanceBox_OrderedEdges(e, o);
        l = o[0];
        t = o[1];
        r = o[2];
        b = o[3];
        if (integer) {
            r -= 1.0f;
            b -= 1.0f;
        }
    } else {
        float bl, bt, br, bb; // the unrotated box relative to the origin
        if (nine) {
            bl = box[0];
            bt = box[1];
            br = box[2];
            bb = box[3];
        } else {
            bl = (s.bboxLeft - float(s.xorigin)) * i->image_xscale;
            br = (s.bboxRight - float(s.xorigin) + 1.0f) * i->image_xscale;
            bt = (s.bboxTop - float(s.yorigin)) * i->image_yscale;
            bb = (s.bboxBottom - float(s.yorigin) + 1.0f) * i->image_yscale;
        }
        const float theta = Radians(i->image_angle);
        const float c = std::cos(theta), sn = std::sin(theta);
        l = px + std::min(c * bl, c * br) + std::min(sn * bb, sn * bt);
        r = px + std::max(c * bl, c * br) + std::max(sn * bb, sn * bt);
        t = py + std::min(c * bt, c * bb) - std::max(sn * br, sn * bl);
        b = py + std::max(c * bt, c * bb) - std::min(sn * br, sn * bl);
        if (integer) {
            l = std::nearbyint(l);
            t = std::nearbyint(t);
            r = std::nearbyint(r) - 1.0f;
            b = std::nearbyint(b) - 1.0f;
        }
    }
    out[0] = l;
    out[1] = t;
    out[2] = r;
    out[3] = b;
    return s.precise;
}

// No collision sprite: the box is the point.
bool PointBox(float px, float py, float out[4])
{
    out[0] = out[2] = px;
    out[1] = out[3] = py;
    return false;
}

} // namespace

bool Instance_BoxAtGeneral(const CInstance* i, float px, float py, float out[4])
{
    SpriteShape s{};
    return Instance_CollisionShape(i, &s) ? ShapeBox(i, s, px, py, out) : PointBox(px, py, out);
}

bool Instance_BoxAt(const CInstance* i, float px, float py, float out[4])
{
    SpriteShape s{};
    if (!Instance_CollisionShape(i, &s))
        return PointBox(px, py, out);
    // The rest of the rule stays out of this path.
    return InstanceBox_Plain(i, s, px, py, out) ? s.precise : ShapeBox(i, s, px, py, out);
}

void Instance_TakeBox(CInstance* i, const float box[4], bool precise)
{
    i->bbox_left = box[0];
    i->bbox_top = box[1];
    i->bbox_right = box[2];
    i->bbox_bottom = box[3];
    i->flags = (i->flags & ~(INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE)) | (precise ? INSTANCE_PRECISE : 0u);
}

void CInstance::Compute_BoundingBox(bool updateIndex)
{
    const float previous[4] = {bbox_left, bbox_top, bbox_right, bbox_bottom};
    float box[4];
    const bool precise = Instance_BoxAt(this, x, y, box);
    Instance_TakeBox(this, box, precise);
    if (updateIndex)
        UpdateSpatialEntry(previous);
}
