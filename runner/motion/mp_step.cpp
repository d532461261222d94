#include "motion/mp_step.h"

#include "core/instance.h"
#include "core/instance_builtins.h"
#include "motion/path.h"

#include <algorithm>
#include <cmath>

PotentialSettings g_PotentialSettings;

namespace {

constexpr float kPi = 3.1415927f;

bool PositionFree(CInstance* self, float x, float y, int32_t obj, bool checkAll)
{
    if (obj == -3)
        return checkAll ? Instance_PlaceEmpty(self, x, y, -3) : Instance_PlaceFree(self, x, y);
    return !Instance_PlaceMeeting(self, obj, x, y);
}

void MoveTo(CInstance* self, float x, float y, float direction)
{
    self->SetDirection(direction);
    self->SetPosition(x, y);
}

float Distance(const CInstance* self, float x, float y)
{
    const float dx = self->x - x, dy = self->y - y;
    return std::sqrt(dx * dx + dy * dy);
}

// The linear step's target; whether it is the goal.
bool LinearTarget(const CInstance* self, float xgoal, float ygoal, float stepSize, float* tx, float* ty)
{
    const float dist = Distance(self, xgoal, ygoal);
    if (stepSize >= dist) {
        *tx = xgoal;
        *ty = ygoal;
        return true;
    }
    *tx = self->x + (xgoal - self->x) * stepSize / dist;
    *ty = self->y + (ygoal - self->y) * stepSize / dist;
    return false;
}

void TryMove(CInstance* self, float tx, float ty, int32_t obj, bool checkAll)
{
    if (PositionFree(self, tx, ty, obj, checkAll))
        MoveTo(self, tx, ty, PointDirection(self->x, self->y, tx, ty));
}

// Steps 3 and 4 of the potential step: directions around the goal's, then
// the turn on the spot; whether a step was made.
bool PotentialSearch(CInstance* self, float xgoal, float ygoal, float stepSize, int32_t obj, bool checkAll)
{
    const float g = PointDirection(self->x, self->y, xgoal, ygoal);
    for (float m = 0.0f; m < 180.0f; m += g_PotentialSettings.rotationStep) {
        if (MP_PotentialTryDirection(g - m, self, stepSize, obj, checkAll) ||
            MP_PotentialTryDirection(g + m, self, stepSize, obj, checkAll))
            return true;
    }
    if (g_PotentialSettings.onSpot)
        self->SetDirection(self->direction + g_PotentialSettings.maxRotation);
    return false;
}

// Remembers position and direction and puts them back on leaving.
struct RestoreInstance {
    CInstance* self;
    float x, y, direction;
    explicit RestoreInstance(CInstance* i) : self(i), x(i->x), y(i->y), direction(i->direction) {}
    ~RestoreInstance()
    {
        self->SetPosition(x, y);
        self->SetDirection(direction);
    }
};

void StartPath(Path* path, const CInstance* self)
{
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(self->x, self->y, 100.0f);
}

} // namespace

float PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0.0f)
        return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    const float d = std::atan2(dy, dx) * 180.0f / kPi;
    return d <= 0.0f ? -d : 360.0f - d;
}

bool MP_LinearStep(CInstance* self, float xgoal, float ygoal, float stepSize, int32_t obj, bool checkAll)
{
    if (self->x == xgoal && self->y == ygoal)
        return true;
    float tx, ty;
    const bool reached = LinearTarget(self, xgoal, ygoal, stepSize, &tx, &ty);
    TryMove(self, tx, ty, obj, checkAll);
    return reached;
}

bool MP_LinearPath(CInstance* self, Path* path, float xgoal, float ygoal, float stepSize, int32_t obj, bool checkAll)
{
    if (path == nullptr || stepSize <= 0.0f)
        return false;
    RestoreInstance restore(self);
    StartPath(path, self);
    for (;;) {
        if (self->x == xgoal && self->y == ygoal)
            break;
        const float x = self->x, y = self->y;
        float tx, ty;
        const bool reached = LinearTarget(self, xgoal, ygoal, stepSize, &tx, &ty);
        TryMove(self, tx, ty, obj, checkAll);
        if (reached)
            break;
        if (self->x == x && self->y == y)
            return false;
        path->AddPoint(self->x, self->y, 100.0f);
    }
    path->AddPoint(xgoal, ygoal, 100.0f);
    return true;
}

void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot)
{
    g_PotentialSettings = {std::max(1.0f, maxRotation), std::max(1.0f, rotationStep), std::max(1.0f, ahead), onSpot};
}

bool MP_PotentialTryDirection(float direction, CInstance* self, float stepSize, int32_t obj, bool checkAll)
{
    float h = direction;
    while (h <= 0.0f)
        h += 360.0f;
    while (h >= 360.0f)
        h -= 360.0f;
    float c = self->direction;
    while (c < 0.0f)
        c += 360.0f;
    while (c >= 360.0f)
        c -= 360.0f;
    float diff = std::fabs(c - h);
    if (diff > 180.0f)
        diff = 360.0f - diff;
    if (diff > g_PotentialSettings.maxRotation)
        return false;
    const float r = direction * kPi / 180.0f;
    const float cs = std::cos(r), sn = std::sin(r);
    const float ahead = stepSize * g_PotentialSettings.ahead;
    if (!PositionFree(self, self->x + cs * ahead, self->y - sn * ahead, obj, checkAll))
        return false;
    const float x = self->x + cs * stepSize, y = self->y - sn * stepSize;
    if (!PositionFree(self, x, y, obj, checkAll))
        return false;
    MoveTo(self, x, y, direction);
    return true;
}

bool MP_PotentialStep(CInstance* self, float xgoal, float ygoal, float stepSize, int32_t obj, bool checkAll)
{
    if (self->x == xgoal && self->y == ygoal)
        return true;
    if (stepSize >= Distance(self, xgoal, ygoal)) {
        TryMove(self, xgoal, ygoal, obj, checkAll);
        return true;
    }
    PotentialSearch(self, xgoal, ygoal, stepSize, obj, checkAll);
    return false;
}

bool MP_PotentialPath(CInstance* self, Path* path, float xgoal, float ygoal, float stepSize, float factor,
                      int32_t obj, bool checkAll)
{
    if (path == nullptr || factor < 1.0f || stepSize <= 0.0f)
        return false;
    const float limit = Distance(self, xgoal, ygoal) * factor;
    RestoreInstance restore(self);
    StartPath(path, self);
    float lastLength = 0.0f;
    int stalls = 0;
    for (;;) {
        if (self->x == xgoal && self->y == ygoal)
            break;
        if (stepSize >= Distance(self, xgoal, ygoal)) {
            TryMove(self, xgoal, ygoal, obj, checkAll);
            break;
        }
        PotentialSearch(self, xgoal, ygoal, stepSize, obj, checkAll);
        path->AddPoint(self->x, self->y, 100.0f);
        const float length = path->GetLength();
        if (length > limit)
            return false;
        if (length != lastLength) {
            stalls = 0;
        } else if (++stalls > 100) {
            return false;
        }
        lastLength = length;
    }
    path->AddPoint(xgoal, ygoal, 100.0f);
    return true;
}
