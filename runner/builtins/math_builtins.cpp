// Numbers, random numbers, type tests, conversions and geometry, and the
// group's registration.
#include "builtins/math_builtins.h"

#include "builtins/math_group.h"
#include "code/builtin_functions.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/instance.h"
#include "core/objects.h"
#include "core/random.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/js_convert.h"
#include "value/object.h"
#include "value/operators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kPiF = 3.14159274f;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

inline double Arg(RValue* args, int i) { return RValue_GetDoubleArg(args, i); }
inline float ArgF(RValue* args, int i) { return RValue_GetFloatArg(args, i); }

// A value's copy into a result that may hold something: kind, flags and payload, with a reference of its own.
void CopyInto(RValue* result, const RValue* value)
{
    RValue_FreeIfRef(result);
    RValue_CopyInit(result, value);
}

// Rounds to nearest (ties to even) through a signed 64-bit integer: what lies
// beyond its range gives 0; infinities and NaN pass unchanged.
double RoundValue(double x)
{
    if (!std::isfinite(x))
        return x;
    const double r = std::nearbyint(x);
    return r >= -9223372036854775808.0 && r < 9223372036854775808.0 ? static_cast<double>(static_cast<int64_t>(r)) : 0.0;
}

double Frac(double x) { return x - std::trunc(x); }
double MathSign(double x) { return x > 0 ? 1.0 : x == 0 ? 0.0 : -1.0; }
double Sqr(double x) { return x * x; }
double Log2(double x) { return std::log(x) / std::log(2.0); }
double DSin(double x) { return std::sin(x * kDegToRad); }
double DCos(double x) { return std::cos(x * kDegToRad); }
double DTan(double x) { return std::tan(x * kDegToRad); }
double DArctan(double x) { return std::atan(x) * kRadToDeg; }
double DegToRad(double x) { return x * kPi / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kPi; }
double Abs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Arctan(double x) { return std::atan(x); }

template <double (*F)(double)>
void Unary(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, F(Arg(args, 0)));
}

// The inverse sine and cosine accept the epsilon beyond [-1, 1].
void InverseTrig(RValue& result, double x, double (*f)(double), double scale, const char* message)
{
    const double e = g_CompareEpsilon;
    if (x >= -1.0 - e && x <= 1.0 + e) {
        RValue_FromReal(&result, f(std::clamp(x, -1.0, 1.0)) * scale);
        return;
    }
    Error_Report("%s", message);
    RValue_FromReal(&result, 0.0);
}
constexpr const char* kArcsinError = "Error in function arcsin().";
constexpr const char* kArccosError = "Error in function arccos().";
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }

// |n| of a signed 64-bit integer, INT64_MIN included.
uint64_t Magnitude(int64_t n) { return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); }

// Two draws, the first as the low word, with bit 63 cleared.
uint64_t Draw63()
{
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next();
    return ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFull;
}

// irandom's n + 1 or n - 1; held at the ends of the range, which lie outside the domain.
int64_t IRandomBound(int64_t n)
{
    if (n >= 0)
        return n == INT64_MAX ? n : n + 1;
    return n == INT64_MIN ? n : n - 1;
}

double IRandomRange(int64_t a, int64_t b)
{
    const int64_t low = std::min(a, b);
    const uint64_t span = static_cast<uint64_t>(std::max(a, b)) - static_cast<uint64_t>(low);
    const uint64_t count = span + 1; // 0 only for the whole 64-bit range
    const uint64_t r = count == 0 ? Draw63() : Draw63() % count;
    return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + r));
}

// The seeding built-ins report a read-only seed first.
void CheckSeedWritable()
{
    if (g_RandomSeedReadOnly)
        Error_Report("The random number seed is set to be read-only");
}

// min and max: the first of equals wins and the result keeps the kind of the argument it copies.
template <bool Greater, class Get>
void Extremum(RValue* result, int count, Get get)
{
    if (count <= 0) {
        RValue_FreeIfRef(result);
        RValue_FromReal(result, 0.0);
        return;
    }
    int best = 0;
    double bestValue = RValue_GetReal(get(0));
    for (int i = 1; i < count; ++i) {
        const double v = RValue_GetReal(get(i));
        if (Greater ? v > bestValue : v < bestValue) {
            best = i;
            bestValue = v;
        }
    }
    CopyInto(result, get(best));
}

void TypeResult(RValue& result, bool b) { RValue_FromBool(&result, b); }

// The instance, struct or other object an object value holds, or null.
TBObjectBase* ObjectOf(const RValue* v)
{
    return RValue_Kind(v) == KIND_OBJECT ? v->obj : nullptr;
}

// The names instanceof and is_instanceof use for the object kinds without a class.
const char* KindWord(int objectKind)
{
    switch (objectKind) {
    case kObjectKindInstance: return "instance";
    case kObjectKindPropertyPair: return "accessor";
    case kObjectKindCallable: return "function";
    case kObjectKindWeakRef: return "weakref";
    default: return nullptr;
    }
}

// The name of the script a function object calls, or null.
const char* FunctionObjectScriptName(TBObjectBase* object)
{
    if (object == nullptr || object->objectKind != kObjectKindCallable)
        return nullptr;
    auto* function = static_cast<CScriptRef*>(object);
    CScript* script = nullptr;
    if (function->script != nullptr)
        script = Script_FindByCode(function->script);
    return script != nullptr ? script->name : nullptr;
}

// is_instanceof's constructor name from a function id.
const char* FunctionIdName(int32_t n)
{
    if (n == -1)
        return nullptr;
    if ((n & 0xFFFFFF) < BuiltinFunction_Count()) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine;
        int count;
        if (BuiltinFunction_GetEntry(n & 0xFFFFFF, &entry, &routine, &count) && entry != nullptr)
            return entry->name;
        return nullptr;
    }
    if ((n & 0x1000000) != 0)
        return nullptr;
    CScript* script = n >= kScriptIdBase ? Script_Get(n - kScriptIdBase) : Script_FindByCodeIndex(n);
    return script != nullptr ? script->name : nullptr;
}

float FracTruncated(float v)
{
    // A product within 1e-4 of a whole number is that whole number (lengthdir_x(1, 90) is 0).
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < 1e-4f ? whole + 0.0f : v;
}

} // namespace

// --- direct helpers ----------------------------------------------------------------------------
double Math_Abs(double x) { return std::fabs(x); }
double Math_Sign(double x) { return MathSign(x); }
double Math_Cos(double radians) { return std::cos(radians); }
double Math_DegToRad(double degrees) { return DegToRad(degrees); }
double Math_Random(double x) { return x * Random_Real(1.0); }
double Math_RandomRange(double a, double b)
{
    const double r = Random_Real(1.0);
    return b > a ? a + r * (b - a) : b + r * (a - b);
}
double Math_IRandom(int64_t n) { return static_cast<double>(Random_IRandom64(IRandomBound(n))); }
double Math_IRandomRange(int64_t a, int64_t b) { return IRandomRange(a, b); }

float Math_LengthDirX(float length, float direction)
{
    return FracTruncated(length * std::cos(direction * kPiF / 180.0f));
}
float Math_LengthDirY(float length, float direction)
{
    return FracTruncated(-(length * std::sin(direction * kPiF / 180.0f)));
}

float Math_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx != 0.0f || std::isnan(dx)) {
        const float a = std::atan2(dy, dx) * 180.0f / kPiF;
        return a <= 0.0f ? 0.0f - a : 360.0f - a;
    }
    return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
}

RValue* Math_Max(RValue* result, int count, RValue** args)
{
    Extremum<true>(result, count, [args](int i) { return args[i]; });
    return result;
}
RValue* Math_Min(RValue* result, int count, RValue** args)
{
    Extremum<false>(result, count, [args](int i) { return args[i]; });
    return result;
}

RValue* Random_Choose(RValue* result, int count, RValue** args)
{
    if (count <= 0) {
        RValue_FreeIfRef(result);
        RValue_FromReal(result, 0.0);
        return result;
    }
    const int k = std::min(static_cast<int>(Random_IRandom(count)), count - 1);
    CopyInto(result, args[k]);
    return result;
}

int64_t Random_IRandom64(int64_t n)
{
    const uint64_t r = Draw63() % Magnitude(n);
    return n < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

// --- type tests ---------------------------------------------------------------------------------
void F_IsBool(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_BOOL); }
void F_IsReal(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_NUMBER); }
void F_IsString(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_STRING); }
void F_IsArray(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_ARRAY); }
void F_IsPtr(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_PTR); }
void F_IsUndefined(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_UNDEFINED); }
void F_IsInt32(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_INT32); }
void F_IsInt64(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, args[0].kind == KIND_INT64); }

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const uint32_t kind = RValue_Kind(&args[0]);
    TypeResult(result, kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL ||
                           kind == KIND_REF);
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const TBObjectBase* o = ObjectOf(&args[0]);
    TypeResult(result, o != nullptr && o->objectKind != kObjectKindInstance);
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TypeResult(result, RValue_Kind(&args[0]) == KIND_OBJECT && JS_IsCallable(&args[0]));
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TypeResult(result, RValue_IsCallable(&args[0]));
}

namespace {
// Reads the argument as a number with reporting suppressed, leaving the reporter as it was.
double QuietDouble(RValue* args)
{
    const bool suppress = g_ErrorSuppress;
    const bool seen = g_ErrorSeen;
    g_ErrorSuppress = true;
    const double x = RValue_GetDoubleArg(args, 0);
    g_ErrorSuppress = suppress;
    g_ErrorSeen = seen;
    return x;
}
} // namespace

void F_IsNan(RValue& result, CInstance*, CInstance*, int, RValue* args) { TypeResult(result, std::isnan(QuietDouble(args))); }
void F_IsInfinity(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TypeResult(result, std::isinf(QuietDouble(args)));
}

void F_Typeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_Kind(&args[0]) == KIND_UNSET)
        Error_Report("typeof : argument is unset");
    RValue_SetString(&result, RValue_KindName(&args[0]));
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1)
        Error_Report("too many arguments to instanceof");
    TBObjectBase* o = ObjectOf(&args[0]);
    if (o == nullptr)
        return;
    if (o->objectKind != kObjectKindStruct) {
        if (const char* word = KindWord(o->objectKind))
            RValue_SetString(&result, word);
        return;
    }
    const char* name = o->prototype != nullptr ? o->prototype->className : o->className;
    if (name == nullptr) {
        RValue_SetString(&result, o == g_pGlobalObject ? "global" : "<unknown>");
        return;
    }
    if (std::strncmp(name, "ovl_Script_", 11) == 0)
        name += 11;
    RValue_SetString(&result, std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name);
}

void F_IsInstanceof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromBool(&result, false);
    const char* name = nullptr;
    if (RValue_Kind(&args[1]) == KIND_OBJECT)
        name = FunctionObjectScriptName(args[1].obj);
    else
        name = FunctionIdName(RValue_GetInt32Arg(args, 1));
    TBObjectBase* o = ObjectOf(&args[0]);
    if (name == nullptr || o == nullptr)
        return;
    bool match = false;
    if (o->objectKind == kObjectKindStruct) {
        for (TBObjectBase* p = o->prototype; p != nullptr && !match; p = p->prototype)
            match = p->className != nullptr && std::strcmp(p->className, name) == 0;
    } else if (o->objectKind == kObjectKindInstance) {
        match = std::strcmp(Object_GetName(static_cast<CInstance*>(o)->object_index), name) == 0;
    } else if (const char* word = KindWord(o->objectKind)) {
        match = std::strcmp(word, name) == 0;
    }
    RValue_FromBool(&result, match);
}

// --- conversions ----------------------------------------------------------------------------------
void F_Real(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, args[0].kind == KIND_NUMBER ? args[0].real : RValue_GetReal(&args[0]));
}
void F_Bool(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromBool(&result, RValue_GetBool(&args[0])); }
void F_Int64(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromInt64(&result, RValue_GetInt64(&args[0])); }
void F_Ptr(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    void* p = RValue_GetPtr(&args[0]);
    RValue_Set(&result, KIND_PTR, 0);
    result.ptr = p;
}

// --- random numbers -------------------------------------------------------------------------------
void F_Random(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromReal(&result, Math_Random(Arg(args, 0))); }
void F_RandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double a = Arg(args, 0);
    RValue_FromReal(&result, Math_RandomRange(a, Arg(args, 1)));
}
void F_IRandom(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, Math_IRandom(RValue_GetInt64Arg(args, 0)));
}
void F_IRandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int64_t a = RValue_GetInt64Arg(args, 0);
    RValue_FromReal(&result, IRandomRange(a, RValue_GetInt64Arg(args, 1)));
}
void F_RandomSetSeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const uint32_t seed = RValue_GetUInt32Arg(args, 0);
    CheckSeedWritable();
    Random_SetSeed(seed);
    RValue_FromReal(&result, 0.0);
}
void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, Random_GetSeed());
}
void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CheckSeedWritable();
    const uint64_t v = static_cast<uint64_t>(Timing_Time() + Timing_StartCounter());
    const uint32_t seed = static_cast<uint32_t>(((v >> 32) + (v & 0xFFFFFFFFu)) ^ ((v >> 16) & 0xFFFF) ^ (v << 16));
    Random_SetSeed(seed);
    RValue_FromReal(&result, seed);
}
void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        RValue_FromReal(&result, 0.0);
        return;
    }
    const int k = std::min(static_cast<int>(Random_IRandom(argc)), argc - 1);
    CopyInto(&result, &args[k]);
}

// --- numbers --------------------------------------------------------------------------------------
void F_Abs(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Abs>(r, s, o, c, a); }
void F_Round(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<RoundValue>(r, s, o, c, a); }
void F_Floor(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Floor>(r, s, o, c, a); }
void F_Ceil(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Ceil>(r, s, o, c, a); }
void F_Sign(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<MathSign>(r, s, o, c, a); }
void F_Frac(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Frac>(r, s, o, c, a); }
void F_Sqr(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Sqr>(r, s, o, c, a); }
void F_Exp(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Exp>(r, s, o, c, a); }
void F_Ln(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Ln>(r, s, o, c, a); }
void F_Log2(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Log2>(r, s, o, c, a); }
void F_Log10(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Log10>(r, s, o, c, a); }
void F_Sin(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Sin>(r, s, o, c, a); }
void F_Cos(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Cos>(r, s, o, c, a); }
void F_Tan(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Tan>(r, s, o, c, a); }
void F_Arctan(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<Arctan>(r, s, o, c, a); }
void F_DSin(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<DSin>(r, s, o, c, a); }
void F_DCos(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<DCos>(r, s, o, c, a); }
void F_DTan(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<DTan>(r, s, o, c, a); }
void F_DArctan(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<DArctan>(r, s, o, c, a); }
void F_DegToRad(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<DegToRad>(r, s, o, c, a); }
void F_RadToDeg(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Unary<RadToDeg>(r, s, o, c, a); }

void F_Sqrt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg(args, 0);
    if (x >= 0) {
        RValue_FromReal(&result, std::sqrt(x));
        return;
    }
    Error_Report(std::isnan(x) ? "Cannot apply sqrt to NaN" : "Cannot apply sqrt to negative number.");
    RValue_FromReal(&result, 0.0);
}

// arcsin reads its argument in single precision.
void F_Arcsin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    InverseTrig(result, ArgF(args, 0), Asin, 1.0, kArcsinError);
}
void F_Arccos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    InverseTrig(result, Arg(args, 0), Acos, 1.0, kArccosError);
}
void F_DArcsin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    InverseTrig(result, Arg(args, 0), Asin, kRadToDeg, kArcsinError);
}
void F_DArccos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    InverseTrig(result, Arg(args, 0), Acos, kRadToDeg, kArccosError);
}

void F_Arctan2(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double y = Arg(args, 0);
    RValue_FromReal(&result, std::atan2(y, Arg(args, 1)));
}
void F_DArctan2(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double y = Arg(args, 0);
    RValue_FromReal(&result, std::atan2(y, Arg(args, 1)) * kRadToDeg);
}
void F_Power(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg(args, 0);
    RValue_FromReal(&result, std::pow(x, Arg(args, 1)));
}
void F_Logn(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double n = Arg(args, 0);
    RValue_FromReal(&result, std::log(Arg(args, 1)) / std::log(n));
}

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Extremum<false>(&result, argc, [args](int i) { return &args[i]; });
}
void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Extremum<true>(&result, argc, [args](int i) { return &args[i]; });
}

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0.0;
    for (int i = 0; i < argc; ++i)
        sum += RValue_GetReal(&args[i]);
    RValue_FromReal(&result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        RValue_FromReal(&result, 0.0);
        return;
    }
    double small[32];
    double* values = argc <= 32 ? small : new double[argc];
    for (int i = 0; i < argc; ++i)
        values[i] = RValue_GetReal(&args[i]);
    // NaN sorts as greater than everything: a strict weak order.
    std::nth_element(values, values + argc / 2, values + argc, [](double a, double b) {
        return std::isnan(a) ? false : std::isnan(b) ? true : a < b;
    });
    RValue_FromReal(&result, values[argc / 2]);
    if (values != small)
        delete[] values;
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg(args, 0);
    const double lo = Arg(args, 1);
    const double hi = Arg(args, 2);
    const double m = lo > x ? lo : x;
    RValue_FromReal(&result, hi < m ? hi : m);
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double a = Arg(args, 0);
    const double b = Arg(args, 1);
    RValue_FromReal(&result, a + Arg(args, 2) * (b - a));
}

// --- geometry and epsilon ---------------------------------------------------------------------------
void F_PointDistance(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = ArgF(args, 2) - ArgF(args, 0);
    const float dy = ArgF(args, 3) - ArgF(args, 1);
    RValue_FromReal(&result, std::sqrt(dx * dx + dy * dy));
}
void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = ArgF(args, 3) - ArgF(args, 0);
    const float dy = ArgF(args, 4) - ArgF(args, 1);
    const float dz = ArgF(args, 5) - ArgF(args, 2);
    RValue_FromReal(&result, std::sqrt(dx * dx + dy * dy + dz * dz));
}
void F_PointDirection(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x1 = ArgF(args, 0), y1 = ArgF(args, 1), x2 = ArgF(args, 2), y2 = ArgF(args, 3);
    RValue_FromReal(&result, Math_PointDirection(x1, y1, x2, y2));
}
void F_LengthDirX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float length = ArgF(args, 0);
    RValue_FromReal(&result, Math_LengthDirX(length, ArgF(args, 1)));
}
void F_LengthDirY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float length = ArgF(args, 0);
    RValue_FromReal(&result, Math_LengthDirY(length, ArgF(args, 1)));
}

namespace {
// The dot product of two vectors of n doubles (arguments: the first vector, then the second).
double Dot(RValue* args, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += Arg(args, i) * Arg(args, n + i);
    return sum;
}
float DotNormalisedF(RValue* args, int n)
{
    float a[3], b[3];
    for (int i = 0; i < n; ++i)
        a[i] = ArgF(args, i);
    for (int i = 0; i < n; ++i)
        b[i] = ArgF(args, n + i);
    float dot = 0.0f, la = 0.0f, lb = 0.0f;
    for (int i = 0; i < n; ++i) {
        dot += a[i] * b[i];
        la += a[i] * a[i];
        lb += b[i] * b[i];
    }
    return dot / (std::sqrt(lb) * std::sqrt(la));
}
} // namespace

void F_DotProduct(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromReal(&result, Dot(args, 2)); }
void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromReal(&result, Dot(args, 3)); }
void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, DotNormalisedF(args, 2));
}
void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, DotNormalisedF(args, 3));
}

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int, RValue* args) { Compare_SetEpsilon(Arg(args, 0)); }
void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, g_CompareEpsilon); }

// Registered with one argument, reads two.
void F_AngleDifference(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float a = ArgF(args, 0);
    const float b = ArgF(args, 1);
    RValue_FromReal(&result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// --- registration -----------------------------------------------------------------------------------
void MathFunctions_Register()
{
#define MATH_GROUP_ROW(name, routine, count) {name, routine, count},
    static const BuiltinFunctionDef kFunctions[] = {MATH_GROUP_FUNCTIONS(MATH_GROUP_ROW)};
#undef MATH_GROUP_ROW
    BuiltinFunction_RegisterAll(kFunctions);
}
