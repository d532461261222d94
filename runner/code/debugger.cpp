#include "code/debugger.h"

#include "code/game_image.h"
#include "code/profiler.h"
#include "platform/loopback_server.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/object_base.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

DebuggerStep g_DebuggerStep;
DebuggerHooks g_DebuggerHooks{};
DebuggerInterpreterHooks g_DebuggerInterpreterHooks{};

std::string CRequestReader::Text()
{
    const uint32_t n = U32();
    if (failed_ || n > length_ - at_) {
        failed_ = true;
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
}

namespace {

constexpr int32_t kQueueLimit = 4096;
constexpr size_t kPrintBufferSize = 32768;

struct OutputEntry {
    int32_t kind;
    std::string text;
};

struct Link {
    CLoopbackServer server;
    bool listening = false;
    bool connected = false;
    bool handshaken = false;
    bool paused = false;
    bool quitRequested = false;
    bool waiting = false;             // the start waits for a debugger
    bool breakpointsReceived = false;
    // The ping: "OVS:Ping" to a port of 127.0.0.1 every half second until a debugger attaches.
    CLoopbackDatagram ping;
    uint16_t pingPort = 0;
    bool pingEnabled = false;
    int64_t lastPing = 0;
    std::vector<uint8_t> incoming;
    // Frame-rate samples: up to 128 in a layered game, else a sum and a count.
    std::vector<float> fpsSamples;
    double fpsSum = 0;
    int32_t fpsCount = 0;
    std::vector<OutputEntry> queue;
    bool overflow = false;
    std::string printBuffer;
    std::mutex printMutex; // console text may come from any thread
    std::string errorText;
    // The dialog thread: while it runs the main thread is blocked and only status is answered.
    std::thread thread;
    std::mutex termMutex; // "TermMutex"
    bool stop = false;
    std::atomic<bool> threadServing{false};
} s_link;

template <class... A>
void Call(void (*hook)(A...), A... args)
{
    if (hook != nullptr)
        hook(args...);
}

int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t kPingInterval = 500000;

void Ping()
{
    const int64_t now = NowMicroseconds();
    if (!s_link.pingEnabled || now - s_link.lastPing <= kPingInterval)
        return;
    s_link.lastPing = now;
    ErrorConsole.Output("PingIP %s Port:%d\n", "127.0.0.1", int(s_link.pingPort));
    if (s_link.ping.IsOpen())
        DebugLogConsole.Output("---sent= %d\n", s_link.ping.Send("OVS:Ping", 8));
}

bool Layered() { return g_DebuggerHooks.layered != nullptr && g_DebuggerHooks.layered(); }

void Reply(uint32_t command, CReplyWriter& out)
{
    out.U32(kDebugMagic);
    out.U32(0); // the whole length, written last
    out.U32(command);
}
void FinishReply(CReplyWriter& out)
{
    out.Patch(4, uint32_t(out.Size()));
}

void Resume()
{
    Profiler_SetPaused(false);
    s_link.paused = false;
    Call(g_DebuggerHooks.setRunPaused, false);
    g_DebuggerStep.line = -1;
    g_DebuggerStep.name.clear();
}

void ReadCommand(int32_t sub, CRequestReader& in, CReplyWriter& out)
{
    if (sub == 1) {
        const uint32_t echo = in.U32();
        const int32_t flags = in.S32();
        Debugger_WriteStatus(echo, flags, out);
        return;
    }
    if (sub == 15) {
        out.U32(uint32_t(g_DebuggerHooks.pickedInstance != nullptr ? g_DebuggerHooks.pickedInstance() : -1));
        return;
    }
    if (g_DebuggerHooks.readCommand == nullptr || !g_DebuggerHooks.readCommand(sub, in, out))
        DebugLogConsole.Output("Debug_ReadCommand: unknown command %d\n", sub);
}

// One data request or a batch of them.
void ReplyToRequest(uint32_t command, CRequestReader& in, CReplyWriter& out)
{
    Reply(command, out);
    if (command == 19) {
        const int32_t count = in.S32();
        out.U32(uint32_t(count));
        for (int32_t k = 0; k < count && !in.Failed() && in.Fits(1, 4); ++k) {
            const int32_t sub = in.S32();
            out.U32(uint32_t(sub));
            ReadCommand(sub, in, out);
        }
    } else {
        ReadCommand(int32_t(command), in, out);
    }
    FinishReply(out);
}

// The link's own answers while a dialog blocks the main thread: status only.
bool StatusOnly(uint32_t command, CRequestReader& in)
{
    if (command != 1)
        return false;
    return in.Fits(1, 8);
}

// Frames the received bytes into requests: the hello first, then requests
// by their length word. Bytes that break the framing end the connection.
void ProcessIncoming(bool statusOnly)
{
    std::vector<uint8_t>& b = s_link.incoming;
    size_t at = 0;
    if (!s_link.handshaken) {
        if (b.size() < 16)
            return;
        uint32_t hello[4];
        std::memcpy(hello, b.data(), 16);
        if (hello[0] != kDebuggerHello[0] || hello[1] != kDebuggerHello[1] || hello[2] != 16) {
            ErrorConsole.Output("Debugger: refused a connection without the hello\n");
            s_link.server.Drop();
            b.clear();
            return;
        }
        const uint32_t answer[3] = {kDebuggerAnswer[0], kDebuggerAnswer[1], 12};
        s_link.server.Send(answer, sizeof answer);
        s_link.handshaken = true;
        at = 16;
        Debugger_DestroySocket();
        Debugger_SetConnected(true);
    }
    while (b.size() - at >= kDebugRequestHeader && s_link.server.Connected()) {
        uint32_t header[4];
        std::memcpy(header, b.data() + at, sizeof header);
        if (header[0] != kDebugMagic || header[1] != 44 || header[2] < kDebugRequestHeader ||
            header[2] > kDebugRequestLimit) {
            ErrorConsole.Output("Debugger: a malformed request ended the connection\n");
            s_link.server.Drop();
            break;
        }
        if (b.size() - at < header[2])
            break; // the rest is still on its way
        if (statusOnly) {
            CRequestReader in(b.data() + at + kDebugRequestHeader, header[2] - kDebugRequestHeader);
            if (StatusOnly(header[3], in)) {
                CReplyWriter out;
                Reply(1, out);
                const uint32_t echo = in.U32();
                in.S32();
                out.U32(1); // paused: the dialog holds the game
                out.U32(echo);
                FinishReply(out);
                s_link.server.Send(out.Bytes().data(), out.Size());
            }
            at += header[2];
            continue;
        }
        CReplyWriter out;
        ProcessDebugPacket(b.data() + at, header[2], out);
        if (out.Size() > 0)
            s_link.server.Send(out.Bytes().data(), out.Size());
        at += header[2];
    }
    b.erase(b.begin(), b.begin() + long(std::min(at, b.size())));
    if (!s_link.server.Connected())
        b.clear();
}

// Accepts, receives and dispatches; notices a client that has gone.
void ServeSockets(bool statusOnly)
{
    if (!s_link.listening)
        return;
    if (s_link.server.Accept()) {
        s_link.handshaken = false;
        s_link.incoming.clear();
    }
    if (!s_link.server.Connected()) {
        if (s_link.connected && !statusOnly) {
            Call(g_DebuggerInterpreterHooks.clearBreakpoints);
            Debugger_SetPaused(false);
            Debugger_SetConnected(false);
        }
        return;
    }
    const bool alive = s_link.server.Receive(&s_link.incoming, kDebugRequestLimit + kDebugRequestHeader);
    ProcessIncoming(statusOnly);
    if (!alive)
        s_link.server.Drop();
}

} // namespace

bool Debugger_Listen(uint16_t port)
{
    if (!s_link.server.Listen(port)) {
        ErrorConsole.Output("Debugger: cannot listen on 127.0.0.1:%d\n", int(port));
        return false;
    }
    s_link.listening = true;
    ErrorConsole.Output("Debugger listening on 127.0.0.1:%d\n", int(s_link.server.Port()));
    return true;
}

uint16_t Debugger_Port() { return s_link.server.Port(); }

void Debugger_Shutdown()
{
    Debugger_StopThread();
    s_link.server.Close();
    Debugger_DestroySocket();
    s_link.listening = s_link.connected = s_link.handshaken = s_link.paused = false;
    s_link.waiting = s_link.breakpointsReceived = false;
    s_link.incoming.clear();
    s_link.queue.clear();
    {
        std::lock_guard<std::mutex> lock(s_link.printMutex);
        s_link.printBuffer.clear();
    }
    if (g_ConsoleSettings.debuggerOutput == Debugger_CaptureOutput)
        g_ConsoleSettings.debuggerOutput = nullptr;
}

bool Debugger_IsConnected() { return s_link.connected; }
bool Debugger_IsPaused() { return s_link.paused; }

void Debugger_SetPaused(bool paused)
{
    Profiler_SetPaused(paused);
    s_link.paused = paused;
    Call(g_DebuggerHooks.setRunPaused, paused);
    g_DebuggerStep.line = -1;
    g_DebuggerStep.name.clear();
    if (!paused)
        Call(g_DebuggerHooks.bringWindowToFront);
}

void Debugger_SetConnected(bool connected)
{
    s_link.connected = connected;
    // While a debugger is attached it sees the console's text in its replies.
    if (connected && g_ConsoleSettings.debuggerOutput == nullptr)
        g_ConsoleSettings.debuggerOutput = Debugger_CaptureOutput;
    ErrorConsole.Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected && g_ConsoleSettings.debuggerOutput == Debugger_CaptureOutput)
        g_ConsoleSettings.debuggerOutput = nullptr;
    if (!connected) {
        Call(g_DebuggerHooks.setFramePacing, true);
        Profiler_SetEnabled(false);
        s_link.handshaken = false;
    }
}

void Debugger_Poll()
{
    if (!s_link.listening)
        return;
    CProfileSample sample(PROFILE_MARKER, MARKER_TickDebugger);
    Call(g_DebuggerInterpreterHooks.disarmBreakpoints);
    ServeSockets(false);
    Call(g_DebuggerInterpreterHooks.armBreakpoints);
    if (s_link.waiting && !s_link.paused) {
        s_link.waiting = false;
        Call(g_DebuggerHooks.setRunPaused, false);
    }
    Ping();
    if (s_link.paused) {
        Call(g_DebuggerHooks.pickInstance);
    } else if (g_DebuggerHooks.fpsReal != nullptr) {
        const float rate = g_DebuggerHooks.fpsReal();
        if (Layered()) {
            if (s_link.fpsSamples.size() < 128)
                s_link.fpsSamples.push_back(rate);
        } else {
            s_link.fpsSum += rate;
            ++s_link.fpsCount;
        }
    }
    if (!s_link.connected && s_link.quitRequested) {
        ErrorConsole.Output("Killing debug server\n");
        s_link.quitRequested = false;
        s_link.server.Close();
        s_link.listening = false;
    }
}

void Debugger_SetWaiting(bool waiting) { s_link.waiting = waiting && s_link.listening; }
bool Debugger_IsWaiting() { return s_link.waiting; }

void Debugger_WaitAtStart()
{
    if (!s_link.waiting)
        return;
    ErrorConsole.Output("Waiting for debugger to connect...\n");
    // Also ends when the window is closed or the link goes away, so the start never hangs on those.
    while ((s_link.waiting || !s_link.breakpointsReceived) && s_link.listening) {
        Debugger_Poll();
        Call(g_DebuggerHooks.pumpMessages);
        if (g_DebuggerHooks.quitSeen != nullptr && g_DebuggerHooks.quitSeen())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool Debugger_EnablePing(uint16_t port)
{
    if (!s_link.ping.Open(port))
        return false;
    s_link.pingPort = port;
    s_link.pingEnabled = true;
    s_link.lastPing = 0;
    return true;
}

void Debugger_DestroySocket()
{
    if (s_link.ping.IsOpen()) {
        ErrorConsole.Output("DebuggerDestroyIPSocket %d\n", s_link.ping.Handle());
        s_link.ping.Close();
    }
    s_link.pingEnabled = false;
}

bool Debugger_PausedLoop()
{
    Debugger_SetPaused(true);
    for (;;) {
        Call(g_DebuggerHooks.pickInstance);
        Call(g_DebuggerHooks.pumpMessages);
        ServeSockets(false);
        if (g_DebuggerStep.mode >= 0)
            return true;
        if (!s_link.paused || !s_link.listening || (g_DebuggerHooks.quitSeen != nullptr && g_DebuggerHooks.quitSeen()))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Debugger_StartThread()
{
    Profiler_SetPaused(true);
    if (!s_link.listening || s_link.thread.joinable())
        return;
    s_link.stop = false;
    s_link.thread = std::thread([] {
        for (;;) {
            ServeSockets(true);
            {
                std::lock_guard<std::mutex> lock(s_link.termMutex);
                if (s_link.stop)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
}

void Debugger_StopThread()
{
    Profiler_SetPaused(s_link.paused);
    if (!s_link.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(s_link.termMutex);
        s_link.stop = true;
    }
    s_link.thread.join();
}

void ProcessDebugPacket(const uint8_t* request, size_t length, CReplyWriter& out)
{
    CRequestReader in(request, length);
    in.U32();
    in.U32();
    in.U32();
    const uint32_t command = in.U32();
    switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
        ReplyToRequest(command, in, out);
        return;
    case 2:
        Reply(2, out);
        if (g_DebuggerHooks.gameDescription != nullptr)
            g_DebuggerHooks.gameDescription(out);
        FinishReply(out);
        return;
    case 3:
        Profiler_SetPaused(true);
        s_link.paused = true;
        Call(g_DebuggerHooks.setRunPaused, true);
        g_DebuggerStep.line = -1;
        g_DebuggerStep.name.clear();
        return;
    case 4:
        Resume();
        Call(g_DebuggerHooks.bringWindowToFront);
        return;
    case 6: {
        g_DebuggerStep.mode = int32_t(in.U32());
        if (g_DebuggerInterpreterHooks.currentPosition == nullptr ||
            !g_DebuggerInterpreterHooks.currentPosition(&g_DebuggerStep.line, &g_DebuggerStep.name,
                                                        &g_DebuggerStep.depth)) {
            // No byte code runs: the step lets one frame run and holds the game again.
            g_DebuggerStep.line = -1;
            g_DebuggerStep.name.clear();
            g_DebuggerStep.depth = 0;
        }
        s_link.paused = false;
        Profiler_SetPaused(false);
        Call(g_DebuggerHooks.setRunPaused, false);
        return;
    }
    case 9: {
        s_link.breakpointsReceived = true;
        if (g_DebuggerInterpreterHooks.setBreakpoint == nullptr) {
            ErrorConsole.Output("Debugger: breakpoints need the byte-code interpreter, whose hooks this program has not installed\n");
            return;
        }
        const uint32_t count = in.U32();
        for (uint32_t k = 0; k < count && in.Fits(1, 12); ++k) {
            const uint64_t address = in.U64();
            const bool enable = in.U32() != 0;
            uint32_t size = 0;
            const uint8_t* condition = nullptr;
            if (Layered()) {
                size = in.U32();
                if (!in.Fits(size, 1))
                    break;
                condition = request + (length - in.Remaining());
                for (uint32_t skip = 0; skip < size; ++skip)
                    in.Get<uint8_t>();
            }
            g_DebuggerInterpreterHooks.setBreakpoint(address, enable, condition, size);
        }
        return;
    }
    case 14:
        Call(g_DebuggerInterpreterHooks.disarmBreakpoints);
        Call(g_DebuggerHooks.restart);
        if (s_link.paused)
            Resume();
        return;
    case 15:
        Reply(15, out);
        out.U32(uint32_t(g_DebuggerHooks.pickedInstance != nullptr ? g_DebuggerHooks.pickedInstance() : -1));
        FinishReply(out);
        return;
    case 20:
        s_link.quitRequested = true;
        ErrorConsole.Output("Got Debugger quit command\n");
        return;
    case 21: {
        // The debug-information file as it was read, or 0 without one; the length
        // word counts the whole reply, as every other reply's does.
        const GameDataImage& file = g_CodeData.debugImage;
        out.U32(kDebugMagic);
        const size_t length = out.Placeholder();
        if (file.data != nullptr && file.size > 0)
            out.Raw(file.data, file.size);
        else
            out.U32(0);
        out.Patch(length, uint32_t(out.Size()));
        DebugLogConsole.Output("Debug_SendTBDebug: packet size %d\n", int(out.Size()));
        return;
    }
    default:
        ErrorConsole.Output("ProcessDebugPacket called with unknown command %d\n", int(command));
        return;
    }
}

// --- output -----------------------------------------------------------------------------------------

void DebugConsole_Output(int32_t kind, const char* format, ...)
{
    if (int32_t(s_link.queue.size()) > kQueueLimit - 1) {
        s_link.overflow = true;
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[sizeof text - 1] = '\0';
    s_link.queue.push_back(OutputEntry{kind, text});
}

int32_t DebugConsole_QueuedCount() { return int32_t(s_link.queue.size()); }
bool DebugConsole_Overflowed() { return s_link.overflow; }

void Debugger_CaptureOutput(const char* text)
{
    const size_t n = std::strlen(text);
    std::lock_guard<std::mutex> lock(s_link.printMutex);
    if (s_link.printBuffer.size() + n > kPrintBufferSize - 2)
        return;
    s_link.printBuffer += text;
}

void Debugger_WritePrintBuffer(CReplyWriter& out)
{
    std::lock_guard<std::mutex> lock(s_link.printMutex);
    out.Text(s_link.printBuffer.c_str());
    s_link.printBuffer.clear();
}

void Debugger_WriteMemory(CReplyWriter& out)
{
    MemoryTotals totals{};
    Memory_GetTotals(&totals);
    out.U32(uint32_t(totals.totalUsed));
    out.U64(uint64_t(totals.free));
}

void Debugger_SetErrorText(const char* text) { s_link.errorText = text != nullptr ? text : ""; }

void Debugger_WriteErrorText(CReplyWriter& out)
{
    out.Text(s_link.errorText.c_str());
    s_link.errorText.clear();
}

void Debugger_WriteStatus(uint32_t echo, int32_t flags, CReplyWriter& out)
{
    out.U32(s_link.paused ? 1 : 0);
    out.U32(echo);
    if (Layered()) {
        out.U32(uint32_t(s_link.fpsSamples.size()));
        for (float f : s_link.fpsSamples)
            out.F32(f);
        out.S32(g_DebuggerHooks.fps != nullptr ? g_DebuggerHooks.fps() : 0);
        s_link.fpsSamples.clear();
    } else {
        // No sample since the last status: 0.
        out.S32(s_link.fpsCount > 0 ? int32_t(s_link.fpsSum / s_link.fpsCount) : 0);
        s_link.fpsSum = 0;
        s_link.fpsCount = 0;
    }
    Debugger_WriteMemory(out);
    if (Layered()) {
        out.U16(uint16_t(s_link.queue.size()));
        for (const OutputEntry& e : s_link.queue) {
            out.U16(uint16_t(e.kind));
            out.Text(e.text.c_str());
        }
        s_link.queue.clear();
        s_link.overflow = false;
    }
    Debugger_WritePrintBuffer(out);
    if (flags & 1)
        Profiler_SetEnabled(true);
    Call(g_DebuggerHooks.setFramePacing, (flags & 2) == 0);
    Profiler_WriteFrameData(out);
}

// --- values -----------------------------------------------------------------------------------------

void Debugger_WriteValue(const RValue* value, CReplyWriter& out)
{
    out.U32(value->kind);
    switch (value->kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL:
        out.F64(value->real);
        return;
    case KIND_STRING:
        out.Text(value->str != nullptr ? value->str->text : nullptr);
        return;
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        out.U64(uint64_t(value->i64));
        return;
    case KIND_OBJECT:
        out.U64(reinterpret_cast<uintptr_t>(value->obj));
        out.S32(value->obj != nullptr ? value->obj->objectKind : 0);
        return;
    case KIND_INT32:
        out.S32(value->i32);
        return;
    default:
        return;
    }
}
