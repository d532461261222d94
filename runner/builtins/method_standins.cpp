// Least forms of the method and weak-reference built-ins of the math group,
// which registers them: these stand until the method and weak-reference
// module brings the real routines (method values, the unbound-method cache,
// method_call's argument walk, weak references to collected objects).
#include "builtins/math_group.h"
#include "value/convert.h"
#include "value/rvalue.h"

// Lacks: binding self and function into a method value; the result stays undefined.
void F_Method(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Lacks: the function id search; the result stays undefined.
void F_MethodGetIndex(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Lacks: the bound self; the result stays undefined.
void F_MethodGetSelf(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Lacks: the call with the array's elements; the result stays undefined.
void F_MethodCall(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Complete: reads its argument as text and does nothing else.
void F_TbAsm(RValue&, CInstance*, CInstance*, int, RValue* args) { RValue_GetStringArg(args, 0); }
// Lacks: the weak reference object; the result stays undefined.
void F_WeakRefCreate(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Lacks: the target test; the result stays undefined.
void F_WeakRefAlive(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Lacks: the range walk; the result stays undefined.
void F_WeakRefAnyAlive(RValue&, CInstance*, CInstance*, int, RValue*) {}
