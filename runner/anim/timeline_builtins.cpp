// The timeline built-ins of the resource group.
#include "anim/timeline.h"

#include "builtins/method_builtins.h"
#include "code/builtin_functions.h"
#include "code/script_table.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <iterator>

namespace {

#define ARGS RValue &result, CInstance *, CInstance *, int, RValue *args

using builtin_shorthand::I;
using builtin_shorthand::Number;
CTimeLine* TimeLineAt(RValue* args) { return TimeLine_Data(I(args, 0)); }

void F_TimelineExists(ARGS) { Number(result, TimeLine_Exists(I(args, 0)) ? 1 : 0); }
void F_GetName(ARGS) { RValue_CreateString(&result, TimeLine_GetName(I(args, 0))); }
void F_Add(ARGS)
{
    (void)args;
    Number(result, TimeLine_Add());
}
void F_Delete(ARGS)
{
    Number(result, 0);
    const int32_t index = I(args, 0);
    if (!TimeLine_Exists(index)) {
        Error_Report("Trying to delete non-existing timeline.");
        return;
    }
    Number(result, TimeLine_Delete(index) ? 1 : 0);
}
void F_MomentClear(ARGS)
{
    (void)result;
    if (CTimeLine* t = TimeLineAt(args))
        t->DeleteMoment(I(args, 1));
}
void F_Clear(ARGS)
{
    (void)result;
    if (CTimeLine* t = TimeLineAt(args))
        t->Clear();
}
void F_MomentAdd(ARGS)
{
    (void)result, (void)args;
    DebugLogConsole.Output("timeline_moment_add :: deprecated function\n");
}
void F_MomentAddScript(ARGS)
{
    (void)result;
    CTimeLine* t = TimeLineAt(args);
    if (t == nullptr)
        return;
    const int32_t step = I(args, 1);
    const int32_t script = RValue_Kind(&args[2]) == KIND_OBJECT ? Method_GetIndex(args[2].obj) : I(args, 2);
    if (t->FindMoment(step) < 0)
        t->AddMomentScript(step, script);
    else
        t->SetMomentScript(step, script);
}
void F_Size(ARGS)
{
    const CTimeLine* t = TimeLineAt(args);
    Number(result, t != nullptr ? t->MomentCount() : -1);
}
void F_MaxMoment(ARGS)
{
    const CTimeLine* t = TimeLineAt(args);
    Number(result, t == nullptr ? -1 : t->MomentCount() == 0 ? 0 : t->GetMomentTime(t->MomentCount() - 1));
}

#undef ARGS

constexpr BuiltinFunctionDef kTimelineRoutines[] = {
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_GetName, 1},
    {"timeline_add", F_Add, 0},
    {"timeline_delete", F_Delete, 1},
    {"timeline_moment_clear", F_MomentClear, 2},
    {"timeline_clear", F_Clear, 1},
    {"timeline_moment_add", F_MomentAdd, 3},
    {"timeline_moment_add_script", F_MomentAddScript, 3},
    {"timeline_size", F_Size, 1},
    {"timeline_max_moment", F_MaxMoment, 1},
};

} // namespace

const BuiltinFunctionDef* TimeLineBuiltins_Table(int* count)
{
    *count = int(std::size(kTimelineRoutines));
    return kTimelineRoutines;
}
