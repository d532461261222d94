// Interpreter operators: arithmetic, bitwise and shifts in their typed and
// dynamic modes, negation and not, conversions, and comparisons.
#include "code/vm_run.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/js_compare.h"
#include "value/js_convert.h"
#include "value/memory.h"
#include "value/object_runtime.h"
#include "value/operators.h"
#include "value/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Refined operand types.
enum OT : uint8_t { OT_D, OT_I, OT_L, OT_B, OT_S, OT_REF, OT_UNDEF, OT_F };

struct Operand {
    uint8_t t;
    double d;
    int64_t l;
    int32_t i;
    const char* s;
    size_t n; // the byte length of `s`
    const void* p;
};

// How a value entry refines, or the ending of its error.
enum RefineError : uint8_t { REFINE_OK, REFINE_ARRAY, REFINE_POINTER, REFINE_UNDEFINED, REFINE_MALFORMED };
const char* const kRefineEndings[] = {"", "illegal array use", "illegal pointer use", "undefined value",
                                      "Malformed variable"};

struct OperatorRow {
    const char* name;     // "DoAdd"
    const char* symbol;   // in the dynamic modes' messages
};
const OperatorRow& RowOf(uint32_t opcode)
{
    static const OperatorRow kRows[] = {
        {"DoMul", "*"}, {"DoDiv", "/"}, {"DoRem", "div"}, {"DoMod", "%"}, {"DoAdd", "+"}, {"DoSub", "-"},
        {"DoAnd", "&"}, {"DoOr", "|"},  {"DoXor", "^"},   {"DoNeg", "-"}, {"DoNot", "!"}, {"DoShl", "<<"},
        {"DoShr", ">>"},
    };
    return kRows[(opcode - OPB_MUL) % std::size(kRows)];
}

// A string entry's text and its length.
void StringOperand(const RValue* slot, Operand* o)
{
    o->t = OT_S;
    o->s = RValue_StringText(slot);
    o->n = TextRecord_Length(slot->str);
}

// A typed entry as an operand; strings keep their text, value entries are
// refined by kind (`strings`: a string value stays a string).
RefineError Read(const RValue* slot, uint32_t type, Operand* o, bool forSet)
{
    *o = Operand{};
    switch (type) {
    case VT_DOUBLE:
        o->t = OT_D, o->d = slot->real;
        return REFINE_OK;
    case VT_FLOAT: {
        float f;
        std::memcpy(&f, slot, 4);
        o->t = OT_F, o->d = f;
        return REFINE_OK;
    }
    case VT_INT:
        o->t = OT_I, o->i = slot->i32;
        return REFINE_OK;
    case VT_LONG:
        o->t = OT_L, o->l = slot->i64;
        return REFINE_OK;
    case VT_BOOL:
        o->t = OT_B, o->i = slot->i32;
        return REFINE_OK;
    case VT_STRING:
        StringOperand(slot, o);
        return REFINE_OK;
    default:
        break;
    }
    switch (RValue_Kind(slot)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        o->t = OT_D, o->d = slot->real;
        return REFINE_OK;
    case KIND_INT32:
        o->t = OT_I, o->i = slot->i32;
        return REFINE_OK;
    case KIND_INT64:
        o->t = OT_L, o->l = slot->i64;
        return REFINE_OK;
    case KIND_STRING:
        StringOperand(slot, o);
        return REFINE_OK;
    case KIND_REF:
        if (!forSet)
            return REFINE_MALFORMED;
        o->t = OT_I, o->i = slot->i32;
        return REFINE_OK;
    case KIND_ARRAY:
        if (!forSet)
            return REFINE_ARRAY;
        o->t = OT_REF, o->p = slot->ptr;
        return REFINE_OK;
    case KIND_PTR:
    case KIND_OBJECT:
        if (!forSet)
            return REFINE_POINTER;
        o->t = OT_REF, o->p = slot->ptr;
        return REFINE_OK;
    case KIND_UNDEFINED:
        if (!forSet)
            return REFINE_UNDEFINED;
        o->t = OT_UNDEF;
        return REFINE_OK;
    default:
        return REFINE_MALFORMED;
    }
}

// The result of an operator.
struct Result {
    uint8_t t; // OT_D, OT_I, OT_L, OT_B or OT_S
    double d;
    int64_t l;
    int32_t i;
    std::string s;
    // A joined text from the memory manager (else the text is `s`): the
    // pushed string takes it over without another copy.
    char* joined = nullptr;
    size_t joinedLength = 0;
    ~Result() { Memory_Free(joined); }
};

// Two texts joined into a string result: one block of the exact size, each
// text copied once.
void Join(Result* out, const char* a, size_t la, const char* b, size_t lb)
{
    out->t = OT_S;
    out->joined = String_Join(a, la, b, lb);
    out->joinedLength = la + lb;
    if (out->joined == nullptr)
        out->s = std::string(a, la) + std::string(b, lb); // no block to be had: the library's own way
}
void Join(Result* out, const RValue* a, const RValue* b)
{
    Join(out, RValue_StringText(a), TextRecord_Length(a->str), RValue_StringText(b), TextRecord_Length(b->str));
}

// Replaces the two operands by the result: a value when either written type
// is a value, else the raw form.
void Replace(VMRun& r, const VMInstruction& in, int operands, Result& res)
{
    for (int k = 0; k < operands; ++k) {
        VM_ReleaseSlot(r, r.sp);
        ++r.sp;
    }
    const bool asValue = in.t1 == VT_VAR || (operands == 2 && in.t2 == VT_VAR);
    RValue* slot;
    switch (res.t) {
    case OT_D:
        slot = VM_Push(r, asValue ? TAG_VAL : TAG_RAW8);
        RValue_FromReal(slot, res.d);
        break;
    case OT_I:
        slot = VM_Push(r, asValue ? TAG_VAL : TAG_RAW4);
        RValue_Set(slot, KIND_INT32, 0);
        slot->i32 = res.i;
        break;
    case OT_L:
        slot = VM_Push(r, asValue ? TAG_VAL : TAG_RAW8);
        RValue_FromInt64(slot, res.l);
        break;
    case OT_B:
        slot = VM_Push(r, asValue ? TAG_VAL : TAG_RAW4);
        if (asValue)
            RValue_FromBool(slot, res.i != 0);
        else
            RValue_Set(slot, KIND_BOOL, res.i != 0 ? 1 : 0);
        break;
    default:
        if (res.joined == nullptr) {
            VM_PushString(r, asValue ? TAG_VAL : TAG_STR, res.s.c_str());
            break;
        }
        slot = VM_Push(r, asValue ? TAG_VAL : TAG_STR);
        RValue_Set(slot, KIND_UNDEFINED, 0);
        const TextRecord record = {res.joined, 1, int32_t(res.joinedLength & 0x7FFFFFFF)};
        res.joined = nullptr;
        RValue_SetStringRecord(slot, &record);
        break;
    }
}

// A string operand of an operator that computes on numbers.
void ToNumber(VMRun& r, const OperatorRow& row, Operand* o)
{
    if (o->t != OT_S)
        return;
    double d;
    if (!String_ParseNumber(o->s, &d)) {
        Error_Report("unable to convert string \"%s\" to float", o->s);
        VM_Error(r, "%s :: Execution Engine - Cannot operate on string type", row.name);
    }
    o->t = OT_D;
    o->d = d;
}

double AsDouble(const Operand& o)
{
    switch (o.t) {
    case OT_I:
    case OT_B:
        return o.i;
    case OT_L:
        return double(o.l);
    default:
        return o.d;
    }
}
int64_t AsLong(const Operand& o)
{
    switch (o.t) {
    case OT_I:
    case OT_B:
        return o.i;
    case OT_L:
        return o.l;
    default:
        return Double_ToInt64Trunc(o.d);
    }
}

int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// Integer quotient and remainder that never trap.
int64_t Quotient(int64_t a, int64_t b) { return b == -1 ? int64_t(0 - uint64_t(a)) : a / b; }
int64_t Remainder(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

[[noreturn]] void ExecutionError(VMRun& r, const OperatorRow& row)
{
    VM_Error(r, "%s :: Execution Error", row.name);
}

// The typed operation on a pair (both refined and, but for add and mul, numbers).
void Compute(VMRun& r, const VMInstruction& in, const OperatorRow& row, const Operand& L, const Operand& R,
             Result* out)
{
    const uint32_t op = in.code;
    const bool anyD = L.t == OT_D || R.t == OT_D;
    const bool narrow = L.t == OT_I && R.t == OT_I;
    const bool numeric = (L.t == OT_D || L.t == OT_I || L.t == OT_L) && (R.t == OT_D || R.t == OT_I || R.t == OT_L);
    switch (op) {
    case OPB_ADD:
    case OPB_SUB:
    case OPB_MUL:
        if (R.t == OT_S) {
            if (op == OPB_ADD && L.t == OT_S) {
                Join(out, L.s, L.n, R.s, R.n);
                return;
            }
            if (op == OPB_ADD && (L.t == OT_D || L.t == OT_I || L.t == OT_L)) {
                if (L.t == OT_D) {
                    out->t = OT_D;
                    out->d = L.d + Double_ToLow32(String_ToReal(R.s, true, nullptr));
                } else {
                    const int64_t n = String_ToInt64(R.s, true, nullptr);
                    out->t = L.t;
                    out->l = int64_t(uint64_t(L.t == OT_I ? L.i : L.l) + uint64_t(n));
                    out->i = Wrap32(out->l);
                }
                return;
            }
            if (op == OPB_MUL && (L.t == OT_D || L.t == OT_I)) {
                const int64_t times = L.t == OT_D ? Double_ToInt64Trunc(L.d) : L.i;
                const size_t unit = std::strlen(R.s);
                if (times > 0 && unit > 0 && uint64_t(times) > (size_t(1) << 30) / unit)
                    VM_Error(r, "DoMul :: string too long");
                out->t = OT_S;
                for (int64_t k = 0; k < times; ++k)
                    out->s += R.s;
                return;
            }
            ExecutionError(r, row);
        }
        if (!numeric)
            ExecutionError(r, row);
        if (anyD) {
            out->t = OT_D;
            const double a = AsDouble(L), b = AsDouble(R);
            out->d = op == OPB_ADD ? a + b : op == OPB_SUB ? a - b : a * b;
        } else {
            const uint64_t a = uint64_t(AsLong(L)), b = uint64_t(AsLong(R));
            const uint64_t v = op == OPB_ADD ? a + b : op == OPB_SUB ? a - b : a * b;
            out->t = narrow ? OT_I : OT_L;
            out->l = int64_t(v);
            out->i = Wrap32(out->l);
        }
        return;
    case OPB_DIV:
        if (!numeric)
            ExecutionError(r, row);
        if (anyD) {
            out->t = OT_D;
            out->d = AsDouble(L) / AsDouble(R);
            return;
        }
        if (AsLong(R) == 0)
            VM_Error(r, "DoDiv :: Divide by zero");
        out->l = Quotient(narrow ? L.i : AsLong(L), narrow ? R.i : AsLong(R));
        out->t = narrow ? OT_I : OT_L;
        out->i = Wrap32(out->l);
        return;
    case OPB_REM:
        if (!numeric)
            ExecutionError(r, row);
        if (anyD ? Double_ToInt64Trunc(std::fabs(AsDouble(R))) == 0 : AsLong(R) == 0)
            VM_Error(r, "DoRem :: Divide by zero");
        out->l = Quotient(AsLong(L), AsLong(R));
        if (anyD && !(L.t == OT_D && R.t == OT_L)) {
            out->t = OT_D;
            out->d = double(out->l);
        } else {
            out->t = narrow ? OT_I : OT_L;
            if (narrow)
                out->l = Quotient(L.i, R.i);
            out->i = Wrap32(out->l);
        }
        return;
    case OPB_MOD:
        if (!numeric)
            ExecutionError(r, row);
        if (anyD) {
            if (std::fabs(AsDouble(R)) < 1e-10)
                VM_Error(r, "DoMod :: Divide by zero");
            out->t = OT_D;
            out->d = std::fmod(AsDouble(L), AsDouble(R));
            return;
        }
        if (AsLong(R) == 0)
            VM_Error(r, "DoMod :: Divide by zero");
        out->t = narrow ? OT_I : OT_L;
        out->l = narrow ? Remainder(L.i, R.i) : Remainder(AsLong(L), AsLong(R));
        out->i = Wrap32(out->l);
        return;
    case OPB_AND:
    case OPB_OR:
    case OPB_XOR: {
        auto combine = [op](uint64_t a, uint64_t b) { return op == OPB_AND ? a & b : op == OPB_OR ? a | b : a ^ b; };
        if (L.t == OT_B && R.t == OT_B) {
            const bool a = L.i != 0, b = R.i != 0;
            out->t = OT_B;
            out->i = op == OPB_AND ? (a && b) : op == OPB_OR ? (a || b) : (a != b);
            return;
        }
        if (op != OPB_XOR && ((L.t == OT_D && R.t == OT_B) || (L.t == OT_B && R.t == OT_D))) {
            const Operand& d = L.t == OT_D ? L : R;
            const Operand& b = L.t == OT_B ? L : R;
            const int64_t bit = op == OPB_AND ? (b.i != 0 ? 1 : 0) : (b.i == 1 ? 1 : 0);
            out->t = OT_D;
            out->d = double(int64_t(combine(uint64_t(Double_ToInt64Trunc(d.d)), uint64_t(bit))));
            return;
        }
        if (!numeric)
            ExecutionError(r, row);
        const int64_t v = int64_t(combine(uint64_t(AsLong(L)), uint64_t(AsLong(R))));
        if (anyD) {
            out->t = OT_D;
            out->d = double(v);
        } else {
            out->t = narrow ? OT_I : OT_L;
            out->l = v;
            out->i = Wrap32(v);
        }
        return;
    }
    case OPB_SHL:
    case OPB_SHR: {
        if (!numeric)
            ExecutionError(r, row);
        const bool left = op == OPB_SHL;
        const bool clearTop = !left && (in.word & 0x8000u) != 0;
        const int64_t count = AsLong(R);
        // A 32-bit left operand shifts as 32 bits.
        if (L.t == OT_I) {
            const uint32_t n = uint32_t(count) & 31;
            uint32_t v = left ? uint32_t(L.i) << n : uint32_t(L.i >> n);
            if (clearTop)
                v &= 0x7FFFFFFFu;
            if (anyD) {
                out->t = OT_D;
                out->d = clearTop ? double(v) : double(int32_t(v));
            } else {
                out->t = R.t == OT_L ? OT_L : OT_I;
                out->i = int32_t(v);
                out->l = out->t == OT_L ? int64_t(int32_t(v)) : 0;
            }
            return;
        }
        const uint32_t n = uint32_t(count) & 63;
        const int64_t a = AsLong(L);
        uint64_t v = left ? uint64_t(a) << n : uint64_t(a >> n);
        if (clearTop)
            v &= 0x7FFFFFFFFFFFFFFFull;
        if (anyD) {
            out->t = OT_D;
            out->d = clearTop ? double(v) : double(int64_t(v));
        } else {
            out->t = OT_L;
            out->l = int64_t(v);
        }
        return;
    }
    default:
        ExecutionError(r, row);
    }
}

// The unset and conversion messages of the dynamic modes.
struct DynamicMessages {
    const char* before;
    const char* after;
};
DynamicMessages DynamicTexts(uint32_t op, int sub)
{
    switch (op) {
    case OPB_ADD:
        return sub == 1 ? DynamicMessages{"could not find variable before '+' operator",
                                          "could not find variable after '+' operator"}
                        : DynamicMessages{"could not find variable before '+'", "could not find variable after '+'"};
    case OPB_SUB:
        return {"could not find variable before '-'", "could not find variable after '-'"};
    case OPB_MUL:
        return {"could not find lhs variable on multiply", "could not find lhs variable on multiply"};
    case OPB_DIV:
        return {"could not find lhs variable on div", "could not find lhs variable on div"};
    case OPB_MOD:
        return {"could not find lhs variable on mod", "could not find lhs variable on mod"};
    case OPB_AND:
        return {"could not find variable before '&'", "could not find variable after '&'"};
    case OPB_OR:
        return {"could not find variable before '|'", "could not find variable after '|'"};
    case OPB_XOR:
        return {"could not find variable before '^'", "could not find variable after '^'"};
    case OPB_SHL:
        return {"could not find variable before '<<'", "could not find variable after '<<'"};
    default:
        return {"could not find variable before '>>'", "could not find variable after '>>'"};
    }
}

// A converted operand: false when the conversion failed (reported).
bool Convert(int (*convert)(RValue*, const RValue*), const RValue* v, RValue* out, const char* side,
             const char* symbol)
{
    if (convert(out, v) == CONVERT_DONE)
        return true;
    Error_Report("Could not convert %s of '%s' operator to a number", side, symbol);
    return false;
}
int ToNumberPlain(RValue* out, const RValue* v) { return JS_ToNumber(out, v, false); }

void Dynamic(VMRun& r, const VMInstruction& in)
{
    const uint32_t op = in.code;
    VMHeld left, right, a, b;
    VM_Peek(r, 0, VM_TagOf(in.t1));
    VM_Peek(r, 1, VM_TagOf(in.t2));
    VM_SlotToValue(r.sp, in.t1, &right.v);
    VM_SlotToValue(r.sp + 1, in.t2, &left.v);
    const DynamicMessages texts = DynamicTexts(op, in.sub);
    if (RValue_Kind(&left.v) == KIND_UNSET)
        Error_ThrowReferenceError(texts.before);
    if (RValue_Kind(&right.v) == KIND_UNSET)
        Error_ThrowReferenceError(texts.after);
    const char* symbol = RowOf(op).symbol;
    Result res{};
    res.t = OT_D;
    if (op == OPB_ADD && in.sub == 1) {
        if (F_JS_ToPrimitive(&a.v, &left.v, KIND_UNDEFINED) != CONVERT_DONE)
            Error_Report("Could not convert left-hand-side of add operator to a primitive");
        if (F_JS_ToPrimitive(&b.v, &right.v, KIND_UNDEFINED) != CONVERT_DONE)
            Error_Report("Could not convert right-hand-side of add operator to a primitive");
        if (RValue_Kind(&a.v) == KIND_STRING || RValue_Kind(&b.v) == KIND_STRING) {
            VMHeld ta, tb;
            JS_ToString(&ta.v, &a.v);
            JS_ToString(&tb.v, &b.v);
            Join(&res, &ta.v, &tb.v);
            Replace(r, in, 2, res);
            r.Tag(r.sp) = TAG_VAL;
            return;
        }
        RValue_Assign(&left.v, &a.v);
        RValue_Assign(&right.v, &b.v);
    }
    const bool integers = op == OPB_AND || op == OPB_OR || op == OPB_XOR || op == OPB_SHL || op == OPB_SHR;
    const bool unsignedShift = op == OPB_SHR && (in.word & 0x8000u) != 0;
    RValue x, y;
    RValue_Set(&x, KIND_UNDEFINED, 0);
    RValue_Set(&y, KIND_UNDEFINED, 0);
    auto* leftConvert = integers ? (unsignedShift ? JS_ToUint32 : JS_ToInt32) : ToNumberPlain;
    auto* rightConvert = integers ? (op == OPB_SHR ? JS_ToUint32 : JS_ToInt32) : ToNumberPlain;
    const bool ok = Convert(leftConvert, &left.v, &x, "left-hand-side", symbol) &&
                    Convert(rightConvert, &right.v, &y, "right-hand-side", symbol);
    const double p = ok ? RValue_GetReal(&x) : 0, q = ok ? RValue_GetReal(&y) : 0;
    RValue_FreeIfRef(&x);
    RValue_FreeIfRef(&y);
    switch (op) {
    case OPB_ADD:
        res.d = p + q;
        break;
    case OPB_SUB:
        res.d = p - q;
        break;
    case OPB_MUL:
        res.d = p * q;
        break;
    case OPB_DIV:
        res.d = p / q;
        break;
    case OPB_MOD:
        res.d = std::fmod(p, q);
        break;
    case OPB_AND:
        res.d = int32_t(int64_t(p)) & int32_t(int64_t(q));
        break;
    case OPB_OR:
        res.d = int32_t(int64_t(p)) | int32_t(int64_t(q));
        break;
    case OPB_XOR:
        res.d = int32_t(int64_t(p)) ^ int32_t(int64_t(q));
        break;
    case OPB_SHL:
        res.d = int32_t(uint32_t(int64_t(p)) << (uint32_t(int64_t(q)) & 31));
        break;
    default:
        res.d = unsignedShift ? double(uint32_t(int64_t(p)) >> (uint32_t(int64_t(q)) & 31))
                              : double(int32_t(int64_t(p)) >> (uint32_t(int64_t(q)) & 31));
        break;
    }
    Replace(r, in, 2, res);
    r.Tag(r.sp) = TAG_VAL;
}

void RefineOrStop(VMRun& r, const char* name, int side, RefineError e)
{
    if (e != REFINE_OK)
        VM_Error(r, "%s :%d: %s", name, side, kRefineEndings[e]);
}

} // namespace

void VM_DoBinary(VMRun& r, const VMInstruction& in)
{
    if (VM_FastArithmetic(r, r.sp, in))
        return;
    const uint32_t op = in.code;
    if (in.sub != 0 && op != OPB_REM) {
        Dynamic(r, in);
        return;
    }
    const OperatorRow& row = RowOf(op);
    RValue* rs = VM_Peek(r, 0, VM_TagOf(in.t1));
    RValue* ls = VM_Peek(r, 1, VM_TagOf(in.t2));
    Operand L, R;
    RefineOrStop(r, row.name, 1, Read(rs, in.t1, &R, false));
    RefineOrStop(r, row.name, 2, Read(ls, in.t2, &L, false));
    if (op != OPB_ADD && op != OPB_MUL) {
        ToNumber(r, row, &R);
        ToNumber(r, row, &L);
    } else if (L.t == OT_S && R.t != OT_S) {
        ExecutionError(r, row);
    }
    if (L.t == OT_F || R.t == OT_F)
        ExecutionError(r, row);
    Result res{};
    Compute(r, in, row, L, R, &res);
    Replace(r, in, 2, res);
}

void VM_DoUnary(VMRun& r, const VMInstruction& in)
{
    const bool neg = in.base == OP_NEG;
    const char* name = neg ? "DoNeg" : "DoNot";
    RValue* slot = VM_Peek(r, 0, VM_TagOf(in.t1));
    if (in.sub != 0) {
        VMHeld v, n;
        VM_SlotToValue(slot, in.t1, &v.v);
        if (RValue_Kind(&v.v) == KIND_UNSET)
            Error_ThrowReferenceError(neg ? "could not find lhs variable in unary-"
                                          : in.sub == 1 ? "could not find lhs variable in logical not"
                                                        : "could not find lhs variable in binary not");
        Result res{};
        if (!neg && in.sub == 1) {
            res.t = OT_B;
            res.i = !JS_ToBoolean(&v.v);
        } else if (neg) {
            if (JS_ToNumber(&n.v, &v.v, false) != CONVERT_DONE)
                Error_Report("Unary - could not convert expr to a number");
            res.t = OT_D;
            res.d = -RValue_GetReal(&n.v);
        } else {
            if (JS_ToInt32(&n.v, &v.v) != CONVERT_DONE)
                Error_Report("Unary ~ could not convert expr to a number");
            res.t = OT_D;
            res.d = ~int32_t(int64_t(RValue_GetReal(&n.v)));
        }
        Replace(r, in, 1, res);
        r.Tag(r.sp) = TAG_VAL;
        return;
    }
    Operand o;
    RefineOrStop(r, name, 1, Read(slot, in.t1, &o, false));
    if (o.t == OT_S) {
        double d;
        if (!String_ParseNumber(o.s, &d))
            VM_Error(r, "%s :: Execution Engine - Cannot operate on string type", name);
        Result res{};
        res.t = OT_D;
        res.d = neg ? -d : double(~Double_ToInt64Trunc(d));
        Replace(r, in, 1, res);
        r.Tag(r.sp) = TAG_VAL;
        return;
    }
    Result res{};
    res.t = o.t;
    switch (o.t) {
    case OT_D:
        res.d = neg ? -o.d : double(~Double_ToInt64Trunc(o.d));
        break;
    case OT_F: {
        const float f = neg ? -float(o.d) : float(~int32_t(o.d));
        VM_ReleaseSlot(r, slot);
        r.Tag(slot) = TAG_RAW4;
        std::memcpy(slot, &f, 4);
        return;
    }
    case OT_I:
        res.i = neg ? int32_t(0u - uint32_t(o.i)) : ~o.i;
        break;
    case OT_L:
        res.l = neg ? int64_t(0 - uint64_t(o.l)) : ~o.l;
        break;
    case OT_B:
        res.t = neg ? OT_I : OT_B;
        res.i = neg ? -o.i : (o.i == 0 ? 1 : 0);
        break;
    default:
        break;
    }
    Replace(r, in, 1, res);
}

// --- conversions ---------------------------------------------------------------------------

void VM_DoConv(VMRun& r, const VMInstruction& in)
{
    RValue* slot = VM_Peek(r, 0, VM_TagOf(in.t1));
    if ((in.sub & 3) != 0) {
        VMHeld v, n;
        VM_SlotToValue(slot, in.t1, &v.v);
        if (RValue_Kind(&v.v) == KIND_UNSET)
            Error_ThrowReferenceError("could not find lhs variable on conv");
        VM_ReleaseSlot(r, slot);
        ++r.sp;
        if ((in.sub & 1) != 0) {
            RValue* out = VM_Push(r, TAG_RAW4);
            RValue_Set(out, KIND_BOOL, JS_ToBoolean(&v.v) ? 1 : 0);
            return;
        }
        if (JS_ToNumber(&n.v, &v.v, false) != CONVERT_DONE)
            Error_Report("DoConv - could not convert expr to a number");
        RValue_FromReal(VM_Push(r, TAG_VAL), RValue_GetReal(&n.v));
        return;
    }
    uint32_t from = in.t1;
    Operand o{};
    if (from == VT_VAR) {
        switch (RValue_Kind(slot)) {
        case KIND_NUMBER:
        case KIND_BOOL:
            o.t = OT_D, o.d = slot->real;
            break;
        case KIND_STRING:
            StringOperand(slot, &o);
            break;
        case KIND_INT32:
        case KIND_REF:
            o.t = OT_I, o.i = slot->i32;
            break;
        case KIND_PTR:
        case KIND_OBJECT:
        case KIND_INT64:
            o.t = OT_L, o.l = slot->i64;
            break;
        case KIND_UNDEFINED:
        case KIND_NULL:
            if (in.t2 != VT_BOOL)
                VM_Error(r, "DoConv :1: illegal undefined/null use");
            o.t = OT_B, o.i = 0;
            break;
        case KIND_ARRAY:
            VM_Error(r, "DoConv :1: illegal array use");
        case KIND_UNSET:
            VM_Error(r, "DoConv :1: Could not find variable");
        default:
            VM_Error(r, "DoConv :1: Malformed variable");
        }
    } else {
        Read(slot, from, &o, false);
    }
    // A text for the string target; a conversion that reads text may report.
    char text[64];
    text[0] = 0;
    Result res{};
    const uint32_t to = in.t2;
    switch (o.t) {
    case OT_D:
    case OT_F: {
        const double d = o.t == OT_F ? double(int32_t(o.d)) : o.d;
        res.d = d, res.l = Double_ToInt64Trunc(o.d), res.i = Wrap32(res.l);
        res.t = OT_D;
        if (to == VT_BOOL)
            res.i = o.d > 0.5;
        std::snprintf(text, sizeof text, "%g", o.d);
        break;
    }
    case OT_I:
        res.d = o.i, res.l = o.i, res.i = to == VT_BOOL ? o.i > 0 : o.i;
        res.t = OT_D;
        std::snprintf(text, sizeof text, "%d", o.i);
        break;
    case OT_L:
        res.d = double(o.l), res.l = o.l, res.i = to == VT_BOOL ? o.l > 0 : Wrap32(o.l);
        res.t = OT_L;
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(o.l));
        break;
    case OT_B:
        res.d = o.i != 0 ? 1.0 : 0.0, res.l = o.i != 0, res.i = o.i != 0;
        res.t = OT_B;
        std::snprintf(text, sizeof text, "%s", o.i != 0 ? "true" : "false");
        break;
    default: { // a string
        if (to == VT_STRING || to == VT_VAR) {
            res.s = o.s;
            break;
        }
        if (to == VT_DOUBLE || to == VT_FLOAT) {
            res.d = String_ToReal(o.s, true, nullptr);
        } else if (to == VT_BOOL) {
            res.i = String_ToBoolValue(o.s, true, nullptr) ? 1 : 0;
        } else {
            res.l = String_ToInt64(o.s, true, nullptr);
            res.i = Wrap32(res.l);
        }
        break;
    }
    }
    const bool fromString = o.t == OT_S;
    VM_ReleaseSlot(r, slot);
    ++r.sp;
    RValue* out;
    switch (to) {
    case VT_DOUBLE:
        out = VM_Push(r, TAG_RAW8);
        out->real = res.d;
        break;
    case VT_FLOAT: {
        out = VM_Push(r, TAG_RAW4);
        const float f = float(res.d);
        out->i64 = 0;
        std::memcpy(out, &f, 4);
        break;
    }
    case VT_INT:
        out = VM_Push(r, TAG_RAW4);
        out->i64 = 0;
        out->i32 = res.i;
        break;
    case VT_LONG:
        out = VM_Push(r, TAG_RAW8);
        out->i64 = res.l;
        break;
    case VT_BOOL:
        out = VM_Push(r, TAG_RAW4);
        RValue_Set(out, KIND_BOOL, res.i != 0 ? 1 : 0);
        break;
    case VT_VAR:
        if (fromString) {
            VM_PushString(r, TAG_VAL, res.s.c_str());
            break;
        }
        out = VM_Push(r, TAG_VAL);
        if (res.t == OT_L)
            RValue_FromInt64(out, res.l);
        else if (res.t == OT_B)
            RValue_FromBool(out, res.i != 0);
        else
            RValue_FromReal(out, res.d);
        break;
    default:
        VM_PushString(r, TAG_STR, fromString ? res.s.c_str() : text);
        break;
    }
}

// --- comparisons ---------------------------------------------------------------------------

namespace {

bool Ordered(int kind, int sign)
{
    switch (kind) {
    case 1:
        return sign < 0;
    case 2:
        return sign <= 0;
    case 3:
        return sign == 0;
    case 4:
        return sign != 0;
    case 5:
        return sign >= 0;
    default:
        return sign > 0;
    }
}

} // namespace

bool VM_CompareDoublesNaN(int kind, double a, double b)
{
    const double e = g_CompareEpsilon;
    double d;
    if (std::isinf(a) && std::isinf(b))
        d = 0;
    else if (std::isnan(a) && std::isnan(b))
        d = 2 * e;
    else
        return false;
    return VM_CompareDelta(kind, d, e);
}

namespace {

bool Typed(VMRun& r, int kind, const Operand& L, const Operand& R)
{
    const bool lNum = L.t == OT_D || L.t == OT_I || L.t == OT_L || L.t == OT_B;
    const bool rNum = R.t == OT_D || R.t == OT_I || R.t == OT_L || R.t == OT_B;
    if (lNum && rNum) {
        if (L.t == OT_D || R.t == OT_D) {
            if (L.t == OT_B || R.t == OT_B) {
                const int32_t diff = int32_t(Double_ToInt64Trunc(AsDouble(L) - AsDouble(R)));
                return Ordered(kind, diff < 0 ? -1 : diff > 0 ? 1 : 0);
            }
            return VM_CompareDoubles(kind, AsDouble(L), AsDouble(R));
        }
        const int64_t a = AsLong(L), b = AsLong(R);
        return Ordered(kind, a < b ? -1 : a > b ? 1 : 0);
    }
    if (L.t == OT_S && R.t == OT_S) {
        const int c = std::strcmp(L.s, R.s);
        return Ordered(kind, c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    if ((L.t == OT_S && rNum) || (R.t == OT_S && lNum)) {
        const char* text = L.t == OT_S ? L.s : R.s;
        double d;
        if (!String_ParseNumber(text, &d)) {
            if (kind == 3 || kind == 4)
                return kind == 4;
            Error_Report("unable to convert string \"%s\" to float", text);
            return false;
        }
        return L.t == OT_S ? VM_CompareDoubles(kind, d, AsDouble(R)) : VM_CompareDoubles(kind, AsDouble(L), d);
    }
    if (L.t == OT_REF && R.t == OT_REF) {
        if (kind != 3 && kind != 4)
            VM_Error(r, "illegal array use");
        return (L.p == R.p) == (kind == 3);
    }
    if (L.t == OT_UNDEF && R.t == OT_UNDEF)
        return kind == 3 || kind == 2 || kind == 5;
    return kind == 4;
}

} // namespace

void VM_DoSet(VMRun& r, const VMInstruction& in)
{
    const int kind = in.sub;
    if (VM_FastCompare(r, r.sp, in))
        return;
    RValue* rs = VM_Peek(r, 0, VM_TagOf(in.t1));
    RValue* ls = VM_Peek(r, 1, VM_TagOf(in.t2));
    bool result = false;
    if (kind <= 6) {
        Operand L, R;
        if (Read(rs, in.t1, &R, true) != REFINE_OK)
            VM_Error(r, "DoSet :1: Malformed variable");
        if (Read(ls, in.t2, &L, true) != REFINE_OK)
            VM_Error(r, "DoSet :2: Malformed variable");
        result = Typed(r, kind, L, R);
    } else {
        VMHeld left, right, out;
        VM_SlotToValue(rs, in.t1, &right.v);
        VM_SlotToValue(ls, in.t2, &left.v);
        static const char* const kBefore[] = {"could not find lhs variable on assignment", "could not find variable before 'in'",
                                              "could not find variable before comparison",
                                              "could not find variable before '==='/'!=='"};
        static const char* const kAfter[] = {"could not find lhs variable on assignment", "could not find variable after 'in'",
                                             "could not find variable after comparison",
                                             "could not find variable after '==='/'!=='"};
        const int group = kind <= 10 ? 0 : kind == 11 ? 1 : kind <= 13 ? 2 : 3;
        if (RValue_Kind(&left.v) == KIND_UNSET)
            Error_ThrowReferenceError(kBefore[group]);
        if (RValue_Kind(&right.v) == KIND_UNSET)
            Error_ThrowReferenceError(kAfter[group]);
        switch (kind) {
        case 7:
        case 10:
            JS_Compare(&out.v, &left.v, &right.v, true);
            result = RValue_Kind(&out.v) == KIND_BOOL && (out.v.real != 0) == (kind == 7);
            break;
        case 8:
        case 9:
            JS_Compare(&out.v, &right.v, &left.v, true);
            result = RValue_Kind(&out.v) == KIND_BOOL && (out.v.real != 0) == (kind == 8);
            break;
        case 11: {
            if (RValue_Kind(&right.v) != KIND_OBJECT || right.v.obj == nullptr)
                VM_Error(r, "right-hand side of in operator must be an object");
            VMHeld name, found;
            if (JS_ToString(&name.v, &left.v) != CONVERT_DONE)
                VM_Error(r, "could not convert left-hand side of in operator to a string");
            JS_GetWithAccessor(right.v.obj, &found.v, RValue_StringText(&name.v));
            result = RValue_Kind(&found.v) != KIND_UNSET;
            break;
        }
        case 12:
        case 13: {
            double equal = 0;
            JS_AbstractEquals(&equal, &left.v, &right.v);
            result = (equal != 0) == (kind == 12);
            break;
        }
        default:
            result = JS_StrictEquals(&left.v, &right.v) == (kind == 14);
            break;
        }
    }
    VM_ReleaseSlot(r, rs);
    VM_ReleaseSlot(r, ls);
    r.sp += 2;
    RValue_Set(VM_Push(r, TAG_RAW4), KIND_BOOL, result ? 1 : 0);
}
