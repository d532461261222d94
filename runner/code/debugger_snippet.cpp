// Snippets: byte code the debugger compiled for a watch or a breakpoint's
// condition, with the fix-ups that bind its variable and function names to
// this game's ids. Every fix-up offset is checked against the snippet's own
// code before it is written; a snippet that fails a check is not run.
#include "code/builtin_functions.h"
#include "code/code_entry.h"
#include "code/debugger.h"
#include "code/vm.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/text.h"
#include "value/variables.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnableToEvaluate = "Unable to evaluate";

// The snippet's code in a block of the memory manager (the code entry frees it).
struct Snippet {
    std::string name;
    uint8_t* code = nullptr;
    uint32_t size = 0;
    std::vector<std::string> texts;
    bool ok = false;
};

void PutWord(uint8_t* code, uint32_t at, uint32_t word) { std::memcpy(code + at, &word, 4); }
uint32_t GetWord(const uint8_t* code, uint32_t at)
{
    uint32_t word;
    std::memcpy(&word, code + at, 4);
    return word;
}

// Reads a snippet and applies its fix-ups; `ok` only when every part was
// present and every offset lies inside the code.
Snippet ReadSnippet(CRequestReader& in)
{
    Snippet s;
    s.name = in.Text();
    s.size = in.U32();
    if (in.Failed() || !in.Fits(s.size, 1) || s.size == 0)
        return s;
    s.code = static_cast<uint8_t*>(Memory_Alloc(s.size, __FILE__, __LINE__, false));
    for (uint32_t k = 0; k < s.size; ++k)
        s.code[k] = in.Get<uint8_t>();
    bool inside = true;
    const uint32_t variables = in.U32();
    for (uint32_t g = 0; g < variables && in.Fits(1, 8); ++g) {
        const std::string name = in.Text();
        const uint32_t count = in.U32();
        for (uint32_t k = 0; k < count && in.Fits(1, 8); ++k) {
            const int kind = int(in.U32());
            const uint32_t offset = in.U32();
            if (offset > s.size - 8 || s.size < 8) {
                inside = false;
                continue;
            }
            const uint32_t id = uint32_t(Variable_FindByNameForKind(name.c_str(), kind));
            PutWord(s.code, offset + 4, (GetWord(s.code, offset + 4) & 0xF8000000u) | (id & 0x07FFFFFFu));
        }
    }
    const uint32_t functions = in.U32();
    for (uint32_t g = 0; g < functions && in.Fits(1, 8); ++g) {
        const std::string name = in.Text();
        int id = -1;
        // A name this game does not know would call whichever function had the id: refused.
        if (!FunctionId_FindByName(name.c_str(), &id))
            inside = false;
        const uint32_t count = in.U32();
        for (uint32_t k = 0; k < count && in.Fits(1, 4); ++k) {
            const uint32_t offset = in.U32();
            if (offset > s.size - 4 || s.size < 4)
                inside = false;
            else if (id >= 0)
                PutWord(s.code, offset, uint32_t(id));
        }
    }
    const uint32_t texts = in.U32();
    for (uint32_t k = 0; k < texts && in.Fits(1, 4); ++k)
        s.texts.push_back(in.Text());
    const uint32_t relocations = in.U32();
    for (uint32_t k = 0; k < relocations && in.Fits(1, 4); ++k) {
        const uint32_t offset = in.U32();
        // The push word before the offset and its text index at it.
        if (offset < 4 || uint64_t(offset) + 4 > s.size)
            inside = false;
        else
            PutWord(s.code, offset - 4, 0xC0070000u);
    }
    s.ok = inside && !in.Failed();
    return s;
}

void Unable(RValue* result)
{
    RValue_FreeIfRef(result);
    RValue_CreateString(result, kUnableToEvaluate);
}

// False, with the result "Unable to evaluate", when the snippet could not run or raised an error.
bool RunSnippet(Snippet& s, RValue* result)
{
    RValue_InitUnset(result);
    if (!s.ok) {
        Memory_Free(s.code);
        Unable(result);
        return false;
    }
    CCode entry(-1, 0); // a negative index keeps it off the global list
    entry.name = "watch";
    entry.byteCode = new VMBuffer(s.code, int32_t(s.size), 0, 0, false);

    DebuggerFrame current;
    const bool running = g_DebuggerInterpreterHooks.pausedFrames != nullptr &&
                         g_DebuggerInterpreterHooks.pausedFrames(&current, 1) > 0;
    TBObjectBase* self = running ? current.self
                                 : (g_DebuggerHooks.snippetSelf != nullptr ? g_DebuggerHooks.snippetSelf() : nullptr);
    TBObjectBase* other = running ? current.other : self;

    const bool suppress = g_ErrorSuppress, dialog = g_ShowErrorDialog;
    g_ErrorSuppress = true;
    g_ShowErrorDialog = false;
    g_ErrorSeen = false;
    const int32_t stepMode = g_DebuggerStep.mode;
    g_DebuggerStep.mode = -1;
    g_DebuggerSnippetTexts = &s.texts;
    bool ran = self != nullptr && VM_Run(&entry, self, other, result, running ? current.locals : nullptr, 0, nullptr);
    g_DebuggerSnippetTexts = nullptr;
    g_DebuggerStep.mode = stepMode;
    if (!ran || g_ErrorSeen) {
        Code_SetPendingError(nullptr);
        Unable(result);
        ran = false;
    }
    g_ErrorSeen = false;
    g_ErrorSuppress = suppress;
    g_ShowErrorDialog = dialog;
    return ran;
}

} // namespace

const std::vector<std::string>* g_DebuggerSnippetTexts = nullptr;

bool Debugger_RunSnippet(CRequestReader& in, RValue* result)
{
    Snippet s = ReadSnippet(in);
    return RunSnippet(s, result);
}

void Debugger_EvaluateWatches(CRequestReader& in, CReplyWriter& out)
{
    const uint32_t count = in.U32();
    const size_t written = out.Placeholder();
    uint32_t n = 0;
    for (; n < count && in.Fits(1, 8); ++n) {
        const uint32_t id = in.U32();
        RValue result;
        Debugger_RunSnippet(in, &result);
        out.U32(id);
        Debugger_WriteValue(&result, out);
        RValue_FreeIfRef(&result);
    }
    out.Patch(written, n);
}

bool Debugger_EvaluateCondition(const uint8_t* condition, uint32_t size, RValue* result)
{
    CRequestReader in(condition, size);
    return Debugger_RunSnippet(in, result);
}
