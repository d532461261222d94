#include "core/motion_builtins.h"

#include "code/builtin_functions.h"
#include "core/instance.h"
#include "core/instance_builtins.h"
#include "core/random.h"
#include "value/array.h"
#include "value/builtin_shorthand.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/operators.h"
#include "value/rvalue.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace {

constexpr float kPiSingle = 3.1415927f;
constexpr float kSlideScale = 0.70710677f;
constexpr int32_t kMoveSelf = -1, kMoveOther = -2, kMoveAll = -3, kMoveNoone = -4;

// v rounded to the nearest integer, halves to even.
float Nearest(float v) { return std::nearbyint(v); }

bool Free(CInstance* self, float x, float y, bool all)
{
    return all ? Instance_PlaceEmpty(self, x, y, kMoveAll) : Instance_PlaceFree(self, x, y);
}

// The step count of contact and outside moves.
int32_t StepCount(float maximum) { return maximum <= 0.0f ? 1000 : int32_t(Nearest(maximum)); }

// One step of length 1 in the direction, in single precision with the
// runner's float pi, so that contact moves land on the same positions.
void UnitStep(float direction, float* dx, float* dy)
{
    const float r = direction * kPiSingle / 180.0f;
    *dx = std::cos(r);
    *dy = -std::sin(r);
}


CInstance* CurrentInstance(CInstance* self)
{
    CInstance* i = Instance_From(self);
    if (i == nullptr)
        Error_Report("current self is not an instance");
    return i;
}

} // namespace

void Instance_MoveContact(CInstance* self, float direction, float maximum, bool all)
{
    if (CurrentInstance(self) == nullptr || !Free(self, self->x, self->y, all))
        return;
    float dx, dy;
    UnitStep(direction, &dx, &dy);
    float x = self->x, y = self->y;
    for (int32_t n = StepCount(maximum); n > 0 && Free(self, x + dx, y + dy, all); --n) {
        x += dx;
        y += dy;
    }
    self->SetPosition(x, y);
}

void Instance_MoveOutside(CInstance* self, float direction, float maximum, bool all)
{
    if (CurrentInstance(self) == nullptr || Free(self, self->x, self->y, all))
        return;
    float dx, dy;
    UnitStep(direction, &dx, &dy);
    float x = self->x, y = self->y;
    for (int32_t n = StepCount(maximum); n > 0; --n) {
        x += dx;
        y += dy;
        if (Free(self, x, y, all))
            break;
    }
    self->SetPosition(x, y);
}

void Instance_Bounce(CInstance* self, bool advanced, bool all)
{
    if (CurrentInstance(self) == nullptr)
        return;
    const bool wasFree = Free(self, self->x, self->y, all);
    if (!wasFree)
        self->SetPosition(self->xprevious, self->yprevious);
    const float x = self->x, y = self->y;
    if (!advanced) {
        const float hs = self->hspeed, vs = self->vspeed;
        const bool h = Free(self, x + hs, y, all), v = Free(self, x, y + vs, all);
        const bool reverseH = !h || (v && !Free(self, x + hs, y + vs, all));
        const bool reverseV = !h ? !v : (!v || reverseH);
        if (reverseH)
            self->SetHSpeed(-hs);
        if (reverseV)
            self->SetVSpeed(-vs);
        return;
    }
    const float a = Nearest(self->direction / 10.0f) * 10.0f;
    // The first free angle in steps of 10 to one side (at most 35 tries); whether the first try was free.
    auto search = [&](float sign, bool* firstFree) {
        float angle = a;
        for (int k = 1; k <= 35; ++k) {
            angle = a + sign * 10.0f * float(k);
            float dx, dy;
            UnitStep(angle, &dx, &dy);
            const bool free = Free(self, x + dx * self->speed, y + dy * self->speed, all);
            if (k == 1)
                *firstFree = free;
            if (free)
                break;
        }
        return angle;
    };
    bool free1 = false, free2 = false;
    const float a1 = search(-1.0f, &free1);
    const float a2 = search(1.0f, &free2);
    if (free1 && free2 && wasFree)
        return;
    self->SetDirection(a1 + a2 + 180.0f - a);
}

void Instance_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    if (CurrentInstance(self) == nullptr)
        return;
    self->SetHSpeed(x - self->x);
    self->SetVSpeed(y - self->y);
    self->SetSpeed(speed);
}

void Instance_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    if (CurrentInstance(self) == nullptr)
        return;
    float x = self->x, y = self->y;
    if (hsnap > 0.0f)
        x = Nearest(x / hsnap) * hsnap;
    if (vsnap > 0.0f)
        y = Nearest(y / vsnap) * vsnap;
    self->SetPosition(x, y);
}

namespace {

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args
using builtin_shorthand::F;
using builtin_shorthand::I;
using builtin_shorthand::B;

void F_MotionAdd(ARGS)
{
    if (CurrentInstance(self) != nullptr)
        self->AddMotion(F(args, 0), F(args, 1));
}
void F_MotionSet(ARGS)
{
    if (CurrentInstance(self) == nullptr)
        return;
    self->SetDirection(F(args, 0));
    self->SetSpeed(F(args, 1));
}
void F_MoveTowardsPoint(ARGS) { Instance_MoveTowardsPoint(self, F(args, 0), F(args, 1), F(args, 2)); }
void F_MoveSnap(ARGS) { Instance_MoveSnap(self, F(args, 0), F(args, 1)); }

void F_MoveWrap(ARGS)
{
    const CRoom* room = Instances_CurrentRoom();
    if (room == nullptr || CurrentInstance(self) == nullptr)
        return;
    const float margin = F(args, 2);
    auto wrap = [margin](float v, float size) {
        const float span = size + 2.0f * margin;
        if (v < -margin)
            v += span;
        if (v > size + margin)
            v -= span;
        return v;
    };
    float width = 0.0f, height = 0.0f;
    g_InstanceHooks.roomSize(room, &width, &height);
    if (B(args, 0))
        self->SetPosition(wrap(self->x, width), self->y);
    if (B(args, 1))
        self->SetPosition(self->x, wrap(self->y, height));
}

void F_MoveRandom(ARGS)
{
    const CRoom* room = Instances_CurrentRoom();
    if (room == nullptr || CurrentInstance(self) == nullptr)
        return;
    const int32_t hsnap = I(args, 0), vsnap = I(args, 1);
    float width = 0.0f, height = 0.0f;
    g_InstanceHooks.roomSize(room, &width, &height);
    float xlo = 0.0f, xhi = width, ylo = 0.0f, yhi = height;
    SpriteShape shape;
    auto exists = [&shape](int32_t s) {
        return s >= 0 && g_InstanceHooks.spriteShape != nullptr && g_InstanceHooks.spriteShape(s, &shape);
    };
    if (exists(self->sprite_index) || exists(self->mask_index)) {
        if ((self->flags & INSTANCE_BBOX_DIRTY) != 0)
            self->Compute_BoundingBox(true);
        xlo = Nearest(self->x - self->bbox_left);
        xhi = Nearest(width + self->x - self->bbox_right);
        ylo = Nearest(self->y - self->bbox_top);
        yhi = Nearest(height + self->y - self->bbox_bottom);
    }
    // An empty range places at its low end.
    auto draw = [](float lo, float hi, int32_t snap) {
        const int32_t range = int32_t(hi - lo);
        float v = lo + float(range > 0 ? Random_IRandom(range) : 0u);
        if (snap > 0)
            v = float(snap) * std::floor(v / float(snap));
        return v;
    };
    for (int tries = 0; tries < 100; ++tries) {
        const float x = draw(xlo, xhi, hsnap);
        const float y = draw(ylo, yhi, vsnap);
        if (Instance_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

template <bool All>
void F_MoveContact(ARGS) { Instance_MoveContact(self, F(args, 0), F(args, 1), All); }
template <bool All>
void F_MoveOutside(ARGS) { Instance_MoveOutside(self, F(args, 0), F(args, 1), All); }
template <bool All>
void F_MoveBounce(ARGS) { Instance_Bounce(self, B(args, 0), All); }

void F_PathStart(ARGS)
{
    if (CurrentInstance(self) != nullptr)
        self->StartPath(I(args, 0), F(args, 1), 1.0f, 0.0f, !B(args, 3), I(args, 2));
}
void F_PathEnd(ARGS)
{
    if (CurrentInstance(self) != nullptr)
        self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

// The blocking instances of move_and_collide, each once, in the order met.
class BlockList {
public:
    void Add(CInstance* i)
    {
        for (CInstance* k : items_)
            if (k == i)
                return;
        items_.push_back(i);
    }
    void Store(RValue& result) const
    {
        RefDynamicArrayOfRValue* array = RefArray_Create();
        if (!items_.empty()) {
            array->items =
                static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * items_.size(), MEM_HERE, false));
            array->length = int32_t(items_.size());
            for (size_t k = 0; k < items_.size(); ++k)
                RValue_Set(&array->items[k], KIND_REF,
                           int64_t(uint32_t(items_[k]->id)) | int64_t(0x7FF8000000000000));
        }
        RValue_FreeIfRef(&result);
        RValue_Set(&result, KIND_ARRAY, 0);
        result.arr = array;
    }

private:
    std::vector<CInstance*> items_;
};

void MoveAndCollide(CInstance* self, CInstance* other, int argc, RValue* args, BlockList* blocks)
{
    const float dx = F(args, 0), dy = F(args, 1);
    int32_t target = I(args, 2);
    int32_t iterations = 4;
    if (argc > 3 && RValue_Kind(&args[3]) != KIND_UNDEFINED)
        iterations = I(args, 3);
    float xoff = 0.0f, yoff = 0.0f, maxX = -1.0f, maxY = -1.0f;
    if (argc >= 6) {
        xoff = F(args, 4);
        yoff = F(args, 5);
    }
    if (argc >= 8) {
        maxX = F(args, 6);
        maxY = F(args, 7);
    }
    if (target == kMoveSelf)
        target = self->id;
    else if (target == kMoveOther && Instance_From(other) != nullptr)
        target = other->id;
    if (target == kMoveNoone || Instance_Place(self, self->x, self->y, target, nullptr) != nullptr)
        return;
    if (std::fabs(dx) < g_CompareEpsilon && std::fabs(dy) < g_CompareEpsilon)
        return;
    if (iterations < 1)
        return;
    const float x0 = self->x, y0 = self->y;
    auto clampX = [&](float x) { return maxX >= 0.0f ? std::fmin(std::fmax(x, x0 - maxX), x0 + maxX) : x; };
    auto clampY = [&](float y) { return maxY >= 0.0f ? std::fmin(std::fmax(y, y0 - maxY), y0 + maxY) : y; };
    const bool slide = xoff != 0.0f || yoff != 0.0f;
    float ox = 0.0f, oy = 0.0f;
    if (slide) {
        const float len = std::sqrt(xoff * xoff + yoff * yoff);
        ox = xoff / len;
        oy = yoff / len;
    }
    float w = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / w, uy = dy / w;
    float s = w / float(iterations);
    // Moves to the clamped position when nothing of the target is there; else records the blocker.
    auto tryMove = [&](float x, float y) {
        x = clampX(x);
        y = clampY(y);
        if (CInstance* hit = Instance_Place(self, x, y, target, nullptr)) {
            blocks->Add(hit);
            return false;
        }
        self->SetPosition(x, y);
        return true;
    };
    for (int32_t k = 0; k < iterations; ++k) {
        const int32_t budget = iterations + 1 - k;
        if (s > w) {
            if (w <= 0.0f)
                return;
            s = w;
        }
        if (tryMove(self->x + s * ux, self->y + s * uy)) {
            w -= s;
            continue;
        }
        if (budget < 2)
            return;
        bool moved = false;
        for (int32_t j = 1; j < budget && !moved; ++j) {
            const float fj = float(j), x = self->x, y = self->y;
            if (slide) {
                moved = tryMove(x + (fj * ox + ux) * kSlideScale * s, y + (fj * oy + uy) * kSlideScale * s);
            } else {
                moved = tryMove(x + (ux + fj * uy) * kSlideScale * s, y + (uy - fj * ux) * kSlideScale * s) ||
                        tryMove(x + (ux - fj * uy) * kSlideScale * s, y + (fj * ux + uy) * kSlideScale * s);
            }
            if (moved)
                w -= fj * s;
        }
        if (!moved)
            return;
    }
}

void F_MoveAndCollide(ARGS)
{
    if (Instance_From(self) == nullptr) {
        Error_Report("Error:: move_and_collide::current self is not an instance");
        return;
    }
    BlockList blocks;
    MoveAndCollide(self, other, argc, args, &blocks);
    blocks.Store(result);
}
#undef ARGS

} // namespace

const BuiltinFunctionDef* MotionBuiltins_Table(int* count)
{
    static constexpr BuiltinFunctionDef kDefs[] = {
        {"motion_add", F_MotionAdd, 2},
        {"motion_set", F_MotionSet, 2},
        {"move_towards_point", F_MoveTowardsPoint, 3},
        {"move_snap", F_MoveSnap, 2},
        {"move_wrap", F_MoveWrap, 3},
        {"move_random", F_MoveRandom, 2},
        {"move_contact_solid", F_MoveContact<false>, 2},
        {"move_contact_all", F_MoveContact<true>, 2},
        {"move_outside_solid", F_MoveOutside<false>, 2},
        {"move_outside_all", F_MoveOutside<true>, 2},
        {"move_bounce_solid", F_MoveBounce<false>, 1},
        {"move_bounce_all", F_MoveBounce<true>, 1},
        {"move_and_collide", F_MoveAndCollide, 5},
        {"path_start", F_PathStart, 4},
        {"path_end", F_PathEnd, 0},
    };
    *count = int(std::size(kDefs));
    return kDefs;
}
