// lib_ease: thirty easing curves (ten families, each in, out and in-out). A
// curve maps progress through its unit curve f onto start..end: start +
// (end - start) * f(p). Progress is never clamped; its tests against 0, 0.5,
// 1 and the bounce breakpoints use the runner's comparison epsilon.
#include "game.h"

#include <cmath>

namespace lib_ease {

using namespace kit;

namespace {

constexpr double kPi = 3.141592653589793;

// A unit value, or one of the end cases that return the start or end argument itself.
struct Unit {
    double f;
    enum { Plain, Start, End } use = Plain;
};
Unit AtStart() { return {0, Unit::Start}; }
Unit AtEnd() { return {0, Unit::End}; }

bool Is(double p, double x) { return Compare(p, x) == 0; }
bool Below(double p, double x) { return Compare(p, x) == -1; }

double Pow(Self self, double x, double n) { return f_power(self, x, n).Real(); }
double Sin(Self self, double x) { return f_sin(self, x).Real(); }
double Sqrt(Self self, double x) { return f_sqrt(self, x).Real(); }

// A constant of the curve's static struct, set on its first call.
double Constant(ScriptFunction curve, const Var& name, double value)
{
    const Ref member = Statics(curve)[name];
    if (member.Get().IsUndefined())
        member = value;
    return member.Real();
}

Value Ease(Self self, const Args& args, Unit (*unit)(Self self, double p))
{
    const Value start = Or(args[1], 0), end = Or(args[2], 1);
    // Progress goes through the script operators, which refuse what is no number.
    const double p = (args[0] * Value(1)).Real();
    const Unit u = unit(self, p);
    if (u.use == Unit::Start)
        return start;
    if (u.use == Unit::End)
        return end;
    return start + (end - start) * Value(u.f);
}

double Bounce(Self self, double x)
{
    return script::anim_easeOutBounce(self, self, x, 0, 1).Real();
}

double BackC1(ScriptFunction curve) { return Constant(curve, v__c1, 1.70158); }

} // namespace

#define EASE(name, ...)                                                                                            \
    GAME_SCRIPT(name) { return Ease(self, args, []([[maybe_unused]] Self self, double p) -> Unit __VA_ARGS__); }

EASE(anim_easeInSine, { return {1 - std::cos(p * kPi / 2)}; })
EASE(anim_easeOutSine, { return {Sin(self, p * kPi / 2)}; })
EASE(anim_easeInOutSine, { return {-(std::cos(kPi * p) - 1) / 2}; })
EASE(anim_easeInQuad, { return {p * p}; })
EASE(anim_easeOutQuad, { return {1 - (1 - p) * (1 - p)}; })
EASE(anim_easeInOutQuad, { return {Below(p, 0.5) ? 2 * p * p : 1 - Pow(self, -2 * p + 2, 2) / 2}; })
EASE(anim_easeInCubic, { return {p * p * p}; })
EASE(anim_easeOutCubic, { return {1 - Pow(self, 1 - p, 3)}; })
EASE(anim_easeInOutCubic, { return {Below(p, 0.5) ? 4 * Pow(self, p, 3) : 1 - Pow(self, -2 * p + 2, 3) / 2}; })
EASE(anim_easeInQuart, { return {p * p * p * p}; })
EASE(anim_easeOutQuart, { return {1 - Pow(self, 1 - p, 4)}; })
EASE(anim_easeInOutQuart, { return {Below(p, 0.5) ? 8 * p * p * p * p : 1 - Pow(self, -2 * p + 2, 4) / 2}; })
EASE(anim_easeInQuint, { return {p * p * p * p * p}; })
EASE(anim_easeOutQuint, { return {1 - Pow(self, 1 - p, 5)}; })
EASE(anim_easeInOutQuint, { return {Below(p, 0.5) ? 16 * p * p * p * p * p : 1 - Pow(self, -2 * p + 2, 5) / 2}; })
EASE(anim_easeInExpo, { return Is(p, 0) ? AtStart() : Unit{Pow(self, 2, 10 * p - 10)}; })
EASE(anim_easeOutExpo, { return Is(p, 1) ? AtEnd() : Unit{1 - Pow(self, 2, -10 * p)}; })
EASE(anim_easeInOutExpo, {
    if (Is(p, 0))
        return AtStart();
    if (Is(p, 1))
        return AtEnd();
    return {Below(p, 0.5) ? Pow(self, 2, 20 * p - 10) / 2 : (2 - Pow(self, 2, -20 * p + 10)) / 2};
})
EASE(anim_easeInCirc, { return {1 - Sqrt(self, 1 - Pow(self, p, 2))}; })
EASE(anim_easeOutCirc, { return {Sqrt(self, 1 - Pow(self, p - 1, 2))}; })
EASE(anim_easeInOutCirc, {
    if (Below(p, 0.5))
        return {(1 - Sqrt(self, 1 - Pow(self, 2 * p, 2))) / 2};
    return {(Sqrt(self, f_max(self, 0, 1 - Pow(self, -2 * p + 2, 2)).Real()) + 1) / 2};
})
EASE(anim_easeInBack, {
    const double c1 = BackC1(ovl_Script_anim_easeInBack);
    const double c3 = Constant(ovl_Script_anim_easeInBack, v__c3, c1 + 1);
    return {c3 * p * p * p - c1 * p * p};
})
EASE(anim_easeOutBack, {
    const double c1 = BackC1(ovl_Script_anim_easeOutBack);
    const double c3 = Constant(ovl_Script_anim_easeOutBack, v__c3, c1 + 1);
    return {1 + c3 * Pow(self, p - 1, 3) + c1 * Pow(self, p - 1, 2)};
})
EASE(anim_easeInOutBack, {
    const double c1 = BackC1(ovl_Script_anim_easeInOutBack);
    const double c2 = Constant(ovl_Script_anim_easeInOutBack, v__c2, c1 * 1.525);
    if (Below(p, 0.5))
        return {Pow(self, 2 * p, 2) * ((c2 + 1) * 2 * p - c2) / 2};
    return {(Pow(self, 2 * p - 2, 2) * ((c2 + 1) * (2 * p - 2) + c2) + 2) / 2};
})
// The phases 10.75 and 0.75 meet the end cases without a jump: the sine is -1 there.
EASE(anim_easeInElastic, {
    const double c4 = Constant(ovl_Script_anim_easeInElastic, v__c4, 2.0943951023931953);
    if (Is(p, 0))
        return AtStart();
    if (Is(p, 1))
        return AtEnd();
    return {-Pow(self, 2, 10 * p - 10) * Sin(self, (10 * p - 10.75) * c4)};
})
EASE(anim_easeOutElastic, {
    const double c4 = Constant(ovl_Script_anim_easeOutElastic, v__c4, 2.0943951023931953);
    if (Is(p, 0))
        return AtStart();
    if (Is(p, 1))
        return AtEnd();
    return {Pow(self, 2, -10 * p) * Sin(self, (10 * p - 0.75) * c4) + 1};
})
EASE(anim_easeInOutElastic, {
    const double c5 = Constant(ovl_Script_anim_easeInOutElastic, v__c5, 1.3962634015954636);
    if (Is(p, 0))
        return AtStart();
    if (Is(p, 1))
        return AtEnd();
    if (Below(p, 0.5))
        return {-Pow(self, 2, 20 * p - 10) * Sin(self, (20 * p - 11.125) * c5) / 2};
    return {Pow(self, 2, -20 * p + 10) * Sin(self, (20 * p - 11.125) * c5) / 2 + 1};
})
EASE(anim_easeInBounce, { return {1 - Bounce(self, 1 - p)}; })
// Lifts 0.75, 0.9375 and 0.984375 make each later piece meet 1 at both ends.
EASE(anim_easeOutBounce, {
    const double n1 = Constant(ovl_Script_anim_easeOutBounce, v__n1, 7.5625);
    const double d1 = Constant(ovl_Script_anim_easeOutBounce, v__d1, 2.75);
    struct Piece {
        double bound, centre, lift;
    };
    static constexpr Piece kPieces[] = {{1, 0, 0}, {2, 1.5, 0.75}, {2.5, 2.25, 0.9375}, {INFINITY, 2.625, 0.984375}};
    for (const Piece& piece : kPieces)
        if (piece.bound == INFINITY || Below(p, piece.bound / d1)) {
            const double q = p - piece.centre / d1;
            return {n1 * q * q + piece.lift};
        }
    return {0};
})
EASE(anim_easeInOutBounce, {
    return {Below(p, 0.5) ? (1 - Bounce(self, 1 - 2 * p)) / 2 : (1 + Bounce(self, 2 * p - 1)) / 2};
})

GAME_GLOBAL_SCRIPT(lib_ease) {}

} // namespace lib_ease
