#include "core/command_line.h"

#include "core/clock.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

CommandLineSettings g_CommandLine;

namespace {

std::vector<std::string> g_Parameters;

bool IsSeparator(char c)
{
    const unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x01 && b <= 0x20;
}

// The console settings point into our copies of the file names; they are
// set again whenever a copy changes.
void Console_Refresh()
{
    const CommandLineSettings& s = g_CommandLine;
    g_ConsoleSettings.outputFile = s.outputFile ? s.outputFile->c_str() : nullptr;
    g_ConsoleSettings.debugOutputFile = s.debugOutputFile ? s.debugOutputFile->c_str() : nullptr;
    g_ConsoleSettings.debugString = s.outputDebugString;
}

using Args = const std::string*;
struct Option {
    const char* name;
    int argumentCount;
    void (*apply)(CommandLineSettings& s, Args a);
};

// Looked up in this order; the first exact name wins.
const Option kOptions[] = {
    {"-debug", 0, [](CommandLineSettings& s, Args) {
         // Only a game without its own file yet is debugged from here;
         // "data.win" beside the program or an earlier "-game" turns it off.
         if (!s.gameFile) {
             s.debugOverlay = 2;
             s.debug = true;
         }
     }},
    {"-trace", 0, [](CommandLineSettings& s, Args) { s.trace = true; }},
    {"-vmtrace", 0, [](CommandLineSettings& s, Args) { s.vmTrace = true; }},
    {"-ext", 0, [](CommandLineSettings& s, Args) { s.extensionCallsOff = true; }},
    {"-noerrors", 0, [](CommandLineSettings& s, Args) {
         s.noErrors = true;
         g_ShowErrorDialog = false;
     }},
    {"-oldexec", 0, [](CommandLineSettings& s, Args) { s.codeRunnerEnabled = false; }},
    {"-noaudio", 0, [](CommandLineSettings& s, Args) { s.noAudio = true; }},
    {"-inawindow", 0, [](CommandLineSettings& s, Args) { s.inAWindow = true; }},
    {"-minidump", 0, [](CommandLineSettings& s, Args) { s.crashCapture = true; }},
    {"-fullminidump", 0, [](CommandLineSettings& s, Args) { s.crashCapture = s.fullDump = true; }},
    {"-outputdebugstring", 0, [](CommandLineSettings& s, Args) {
         s.outputDebugString = true;
         Console_Refresh();
     }},
    {"-minidumpdir", 1, [](CommandLineSettings& s, Args a) { s.dumpFolder = a[0]; }},
    {"-game", 1, [](CommandLineSettings& s, Args a) { s.gameFile = a[0]; }},
    {"-exit", 1, [](CommandLineSettings& s, Args a) { s.exitFile = a[0]; }},
    {"-dir", 1, [](CommandLineSettings& s, Args a) { s.dir = a[0]; }},
    {"-tbdebugpath", 1, [](CommandLineSettings& s, Args a) { s.tbDebugPath = a[0]; }},
    {"-record", 1, [](CommandLineSettings& s, Args a) { s.recordFile = a[0]; }},
    {"-steam", 0, [](CommandLineSettings& s, Args) { s.steam = true; }},
    {"-software", 0, [](CommandLineSettings& s, Args) { s.software = true; }},
    {"-intel", 0, [](CommandLineSettings& s, Args) { s.intelFlagA = s.intelFlagB = true; }},
    {"-audiodebug", 0, [](CommandLineSettings& s, Args) { s.debugOverlay |= 0x10; }},
    {"-networkdebug", 0, [](CommandLineSettings& s, Args) { s.networkDebug = true; }},
    {"-vanillaGFX", 0, [](CommandLineSettings& s, Args) { s.vanillaGFX = true; }},
    {"-playback", 1, [](CommandLineSettings& s, Args a) { s.playbackFile = a[0]; }},
    {"-output", 1, [](CommandLineSettings& s, Args a) {
         s.outputFile = a[0];
         Console_Refresh();
     }},
    {"-debugoutput", 1, [](CommandLineSettings& s, Args a) {
         s.debugOutputFile = a[0];
         Console_Refresh();
         Console_EnableStartupOutput();
     }},
    {"-headless", 0, [](CommandLineSettings& s, Args) { CommandLine_MakeHeadless(s); }},
    {"-profiledump", 2, [](CommandLineSettings& s, Args a) {
         s.profileDumpFile = a[0];
         s.profileDumpCount = Text_ReadInt(a[1].c_str());
     }},
    {"-debugport", 1, [](CommandLineSettings& s, Args a) {
         const int32_t port = Text_ReadInt(a[0].c_str());
         s.debugPort = port >= 0 && port <= 65535 ? port : -1;
     }},
    {"-debugwait", 0, [](CommandLineSettings& s, Args) { s.debugWait = true; }},
    {"-debugping", 1, [](CommandLineSettings& s, Args a) {
         const int32_t port = Text_ReadInt(a[0].c_str());
         s.debugPingPort = port > 0 && port <= 65535 ? port : -1;
     }},
    {"-sleepmargin", 1, [](CommandLineSettings& s, Args a) {
         s.sleepMargin = Text_ReadInt(a[0].c_str());
         s.sleepMarginSet = true;
         Timing_SetSleepMargin(s.sleepMargin);
     }},
    {"-multivb", 0, [](CommandLineSettings& s, Args) {
         s.vertexBufferMethod = VertexBuffer_Several;
         s.vertexBufferMethodFixed = true;
     }},
    {"-novb", 0, [](CommandLineSettings& s, Args) {
         s.vertexBufferMethod = VertexBuffer_None;
         s.vertexBufferMethodFixed = true;
     }},
    {"-compresstextures", 0, [](CommandLineSettings& s, Args) { s.compressTextures = true; }},
    {"-manualvsync", 0, [](CommandLineSettings& s, Args) { s.alternateSync = s.alternateSyncFixed = true; }},
    {"-nodirectinput", 0, [](CommandLineSettings& s, Args) { s.noDirectInput = true; }},
    {"-runTest", 0, [](CommandLineSettings& s, Args) { s.runTest = true; }},
    {"-wallpaper", 0, [](CommandLineSettings& s, Args) { s.wallpaper = true; }},
    {"-monitor", 1, [](CommandLineSettings& s, Args a) {
         s.monitor = a[0] == "span" ? kMonitorSpan : a[0] == "main" ? kMonitorMain : Text_ReadInt(a[0].c_str());
     }},
};

} // namespace

void CommandLine_MakeHeadless(CommandLineSettings& s)
{
    s.headless = true;
    s.crashCapture = true;
    g_Headless = true;
    g_GCSettings.automatic = false;
}

int32_t Text_ReadInt(const char* text)
{
    if (text == nullptr)
        return 0;
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int32_t(v);
}

size_t CommandLine_NextToken(size_t position, std::string_view commandLine, std::string* token)
{
    token->clear();
    const size_t end = commandLine.size();
    if (position >= end)
        return position;
    while (position < end && IsSeparator(commandLine[position]))
        ++position;
    // Blanks at the end of the text are no token. (An embedded zero ends the
    // text, as it would end a C string.)
    if (position >= end || commandLine[position] == '\0')
        return end;
    bool quoted = false;
    for (; position < end && commandLine[position] != '\0'; ++position) {
        const char c = commandLine[position];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(c))
            break;
        if (token->size() < kCommandLineTokenSize - 1)
            token->push_back(c); // bytes past the buffer are dropped
    }
    if (g_Parameters.size() < size_t(kCommandLineMaxParameters))
        g_Parameters.push_back(*token);
    return position;
}

void CommandLine_Parse(const char* commandLine)
{
    CommandLineSettings& s = g_CommandLine;
    s.codeRunnerEnabled = true;
    s.debugOverlay = 0;
    s.extensionCallsOff = false;
    s.recordFile.reset();
    s.playbackFile.reset();
    s.noAudio = false;
    s.inAWindow = false;
    s.debugPort = -1;
    s.debugWait = false;
    s.debugPingPort = -1;
    if (commandLine == nullptr)
        return;
    g_Parameters.clear();

    const std::string_view text(commandLine, std::strlen(commandLine));
    size_t at = 0;
    std::string token;
    std::string args[2];
    bool first = true;
    while (at < text.size()) {
        at = CommandLine_NextToken(at, text, &token);
        const Option* found = nullptr;
        for (const Option& option : kOptions)
            if (token == option.name) {
                found = &option;
                break;
            }
        if (found != nullptr) {
            for (int i = 0; i < found->argumentCount; ++i)
                at = CommandLine_NextToken(at, text, &args[i]);
            found->apply(s, args);
        } else if (!token.empty() && !(first && token[0] != '-')) {
            // The first token, unless it is an option, is the program's own path.
            ErrorConsole.Output(token[0] == '-' ? "Unknown option %s (ignored; runner --help lists the options)\n"
                                                : "Stray argument \"%s\" (ignored; name the game with -game FILE)\n",
                                token.c_str());
        }
        first = false;
    }
}

bool CommandLine_AsksForHelp(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0 ||
                                   std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "-?") == 0))
            return true;
    return false;
}

const char* CommandLine_Usage()
{
    return "Usage: runner [-game FILE] [options]\n"
           "Runs a game-data file: \"data.win\" beside the program, or the file -game names.\n"
           "\n"
           "  -game FILE           the game-data file to run\n"
           "  -headless            no window: load the game, start its first room, shut down\n"
           "                       (the exit code is the game's); chosen by itself without a display\n"
           "  -noaudio             no sound output\n"
           "  -inawindow           never start in full screen\n"
           "  -debugoutput FILE    show the start-up steps and copy the debug log to FILE\n"
           "  -output FILE         copy the error log to FILE\n"
           "  -exit FILE           run FILE in the same process when this game ends\n"
           "  -minidump, -fullminidump, -minidumpdir DIR\n"
           "                       on a crash write a text report to DIR (default: the save folder)\n"
           "  -profiledump FILE N  write the profiler's totals to FILE every N seconds and at the end\n"
           "                       (only for game data that allows debugging)\n"
           "  -debugport PORT      open the debugger link on 127.0.0.1:PORT (0: any free port)\n"
           "  -debugwait           with -debugport: wait for a debugger before the game starts\n"
           "  -debugping PORT      with -debugport: announce the runner on 127.0.0.1:PORT\n"
           "  -record FILE, -playback FILE\n"
           "                       record the keyboard and mouse each step, or play such a file back\n"
           "  -sleepmargin MS      how long before a frame's end the runner stops sleeping\n"
           "  -trace, -vmtrace     trace byte code as it runs\n"
           "  -noerrors            no error dialogs\n"
           "  -wallpaper           run the live-wallpaper link (127.0.0.1:38183)\n"
           "  --help, -h           this text\n";
}

int CommandLine_ParameterCount()
{
    return int(g_Parameters.size());
}

const char* CommandLine_Parameter(int index)
{
    return index >= 0 && size_t(index) < g_Parameters.size() ? g_Parameters[size_t(index)].c_str() : nullptr;
}

std::string CommandLine_Join(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i] != nullptr ? argv[i] : "";
        bool quote = *arg == '\0';
        for (const char* p = arg; *p != '\0'; ++p)
            quote |= IsSeparator(*p);
        if (i > 0)
            line += ' ';
        if (quote)
            line += '"';
        for (const char* p = arg; *p != '\0'; ++p)
            if (*p != '"')
                line += *p;
        if (quote)
            line += '"';
    }
    return line;
}
