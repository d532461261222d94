// The command line and the process-wide settings it makes.
//
// The runner is configured before any window exists. CommandLine_Parse runs
// on every run of the process entry (again after a relaunch, with that run's
// own command line), so settings outside the reset list carry over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr size_t kCommandLineTokenSize = 4096; // a token keeps at most 4,095 bytes
constexpr int kCommandLineMaxParameters = 100;

enum VertexBufferMethod : int {
    VertexBuffer_Single = 0,
    VertexBuffer_Several = 1,
    VertexBuffer_None = 2,
};

// "-monitor": a display index from 0, or one of these.
constexpr int kMonitorMain = -1;
constexpr int kMonitorSpan = -2;

struct CommandLineSettings {
    // Reset by every parse.
    bool codeRunnerEnabled = true;  // "-oldexec" clears it: code entries then run nothing
    uint32_t debugOverlay = 0;      // "-debug" sets 2, "-audiodebug" adds 0x10
    bool extensionCallsOff = false; // "-ext"
    std::optional<std::string> recordFile;   // "-record"
    std::optional<std::string> playbackFile; // "-playback"
    bool noAudio = false;
    bool inAWindow = false;         // never start in full screen

    // Kept from earlier runs of the process.
    std::optional<std::string> gameFile; // "data.win" beside the program, or "-game"
    std::optional<std::string> exitFile; // "-exit": the game to run next in this process
    bool debug = false;             // "-debug" (only while no game file is known)
    bool trace = false;
    bool vmTrace = false;
    bool badRefsIgnore = false;     // debug_event "VMBadRefsIgnore" / "VMBadRefsCrash"
    bool noErrors = false;
    bool crashCapture = false;      // "-minidump", "-fullminidump", "-headless"
    bool fullDump = false;
    std::optional<std::string> dumpFolder;
    bool outputDebugString = false;
    std::optional<std::string> outputFile;      // "-output"
    std::optional<std::string> debugOutputFile; // "-debugoutput"
    std::optional<std::string> dir;             // "-dir": stored only
    std::optional<std::string> tbDebugPath;     // "-tbdebugpath": stored only
    bool steam = false;             // external-library built-ins not registered
    bool software = false;          // stored only
    bool intelFlagA = false, intelFlagB = false; // "-intel": stored only
    bool networkDebug = false;
    bool vanillaGFX = false;        // stored only
    bool headless = false;
    std::optional<std::string> profileDumpFile;
    int32_t profileDumpCount = 0;
    // "-debugport" with a port (0: one the system picks): the debugger link
    // listens on 127.0.0.1 there; without it there is no link. Reset by every parse.
    int32_t debugPort = -1;
    // "-debugwait": the start waits for a debugger on that link; "-debugping" with
    // a port: the runner announces itself to 127.0.0.1 there until one attaches.
    bool debugWait = false;
    int32_t debugPingPort = -1;
    int32_t sleepMargin = 10;
    bool sleepMarginSet = false;    // "-sleepmargin" wins over "options.ini"
    int32_t vertexBufferMethod = VertexBuffer_Single;
    bool vertexBufferMethodFixed = false;
    bool alternateSync = false;
    bool alternateSyncFixed = false;
    bool compressTextures = false;  // stored only
    bool noDirectInput = false;
    bool runTest = false;           // stored only
    bool wallpaper = false;         // live-wallpaper mode: the link to the wallpaper host (no desktop side)
    int32_t monitor = kMonitorMain;
};

extern CommandLineSettings g_CommandLine;

// Skips separators (bytes 0x01 to 0x20), copies one token into *token (a
// double quote toggles quoting and is not copied; there is no escape),
// appends a copy to the parameter list and returns the position after it.
// At the end of the text the token is empty and the position unchanged.
size_t CommandLine_NextToken(size_t position, std::string_view commandLine, std::string* token);

// Resets the per-run settings, then applies every option of the text. A null
// text only resets (and keeps the parameter list). Unknown options and stray
// arguments are named on the error console and otherwise ignored; the first
// token, unless it is an option, is the program's path.
void CommandLine_Parse(const char* commandLine);

// What "-headless" sets: no window, crash capture, no automatic collection.
void CommandLine_MakeHeadless(CommandLineSettings& s);

// True when an argument after the program's path asks for the usage text
// ("--help", "-help", "-h", "-?").
bool CommandLine_AsksForHelp(int argc, const char* const* argv);
// The usage text: the command's form and its main options.
const char* CommandLine_Usage();

// The parameter list: token 0 is the program path as the command line spells it.
int CommandLine_ParameterCount();
const char* CommandLine_Parameter(int index); // null outside the list

// One command-line text from the program's arguments: an argument that is
// empty or holds a blank or control byte is put between double quotes.
// Double quotes inside an argument cannot be spelled in this form and are
// dropped.
std::string CommandLine_Join(int argc, const char* const* argv);

// A decimal integer from the start of the text (after blanks, with a sign);
// 0 when there is none, clamped to the int32 range.
int32_t Text_ReadInt(const char* text);
