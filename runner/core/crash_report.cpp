#include "core/crash_report.h"

#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "value/callstack.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr size_t kPathSize = 4096;
constexpr int kMaxFrames = 256;

// What the handler needs, made before any fault: the folder, the file and
// the UUID text. Two slots, so that a new path is complete before the
// handler can see it.
struct ReportPath {
    char folder[kPathSize];
    char file[kPathSize];
    char fallback[kPathSize]; // the same name in the temporary folder
    char uuid[40];
};
ReportPath g_Paths[2];
std::atomic<ReportPath*> g_Path{nullptr};
std::atomic<bool> g_FullDump{false};
// The thread inside the handler (0: none). A fault while it is set is a
// fault of the handler itself.
std::atomic<pid_t> g_HandlerThread{0};

constexpr struct {
    int signal;
    const char* name;
} kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};

// Formatting without the C library's allocating paths.
class SafeWriter {
public:
    explicit SafeWriter(int fd) : fd_(fd) {}
    ~SafeWriter() { Flush(); }

    SafeWriter& Raw(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Byte(s[i]);
        return *this;
    }
    SafeWriter& Text(const char* s)
    {
        for (; s != nullptr && *s != '\0'; ++s)
            Byte(*s);
        return *this;
    }
    SafeWriter& Hex(uint64_t v, int digits)
    {
        char d[16];
        int n = 0;
        do {
            d[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v != 0 && n < 16);
        for (int i = n; i < digits; ++i)
            Byte('0');
        while (n > 0)
            Byte(d[--n]);
        return *this;
    }
    SafeWriter& Pointer(const void* p) { return Text("0x").Hex(uint64_t(uintptr_t(p)), 16); }
    SafeWriter& Int(int64_t v)
    {
        char d[24];
        int n = 0;
        uint64_t u = v < 0 ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
        do {
            d[n++] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0)
            Byte('-');
        while (n > 0)
            Byte(d[--n]);
        return *this;
    }
    bool Failed() const { return failed_; }

    void Flush()
    {
        if (!File_WriteAll(fd_, buffer_, n_))
            failed_ = true;
        n_ = 0;
    }

private:
    void Byte(char c)
    {
        if (n_ == sizeof buffer_)
            Flush();
        buffer_[n_++] = c;
    }

    int fd_;
    char buffer_[512];
    size_t n_ = 0;
    bool failed_ = false;
};

const char* SignalName(int signal)
{
    for (const auto& s : kSignals)
        if (s.signal == signal)
            return s.name;
    return "signal";
}

void* InstructionAddress(void* context)
{
#if defined(__x86_64__)
    return context != nullptr ? reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP])
                              : nullptr;
#else
    (void)context;
    return nullptr;
#endif
}

// The script call stack as the game's functions linked it, innermost first.
void WriteScriptStack(SafeWriter& out)
{
    int depth = 0;
    for (const StackFrame* f = g_pCallStack; f != nullptr && depth < kMaxFrames; f = f->previous, ++depth)
        if (f->name != nullptr)
            out.Text(f->name).Text(" (line ").Int(f->line).Text(")\n");
}

void WriteMemoryMap(SafeWriter& out)
{
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    out.Text("Memory map:\n");
    char block[1024];
    ssize_t n;
    while ((n = read(maps, block, sizeof block)) > 0)
        out.Raw(block, size_t(n));
    close(maps);
}

// Makes the folder and the folders above it; existing ones are no error.
void MakeFolders(const char* folder)
{
    char part[kPathSize];
    size_t n = 0;
    for (; folder[n] != '\0' && n + 1 < kPathSize; ++n) {
        if (folder[n] == '/' && n > 0) {
            part[n] = '\0';
            mkdir(part, 0755);
        }
        part[n] = folder[n];
    }
    part[n] = '\0';
    mkdir(part, 0755);
}

// A new report file: the prepared folder (made if missing), else the
// temporary folder. Never an existing file: a report is never overwritten.
int OpenReport(const ReportPath& path, SafeWriter& console, const char** file)
{
    constexpr int kFlags = O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC;
    MakeFolders(path.folder);
    *file = path.file;
    int fd = open(path.file, kFlags, 0644);
    if (fd >= 0)
        return fd;
    console.Text("CreateFile ").Text(path.file).Text(" failed. Error: ").Int(errno).Text(" \n");
    *file = path.fallback;
    fd = open(path.fallback, kFlags, 0644);
    if (fd < 0)
        console.Text("CreateFile ").Text(path.fallback).Text(" failed. Error: ").Int(errno).Text(" \n");
    return fd;
}

// The dump of this platform: a text report. Everything but the native stack
// is written first: the backtrace walk may fault on a damaged stack, and
// the report is then already there. Messages go to standard output.
void CreateMiniDump(int signal, const siginfo_t* info, void* context, SafeWriter& console)
{
    const ReportPath* path = g_Path.load();
    if (path == nullptr)
        return;
    console.Text("CreateMiniDump called...\n").Text("minidump - ").Text(path->uuid).Text("\n");
    console.Flush();
    const char* file = nullptr;
    const int fd = OpenReport(*path, console, &file);
    if (fd < 0)
        return;
    SafeWriter report(fd);
    report.Text("Exception happened code=").Hex(uint32_t(signal), 8).Text(" address=");
    report.Pointer(InstructionAddress(context)).Text("\n");
    report.Text("Signal ").Text(SignalName(signal)).Text(", code ").Int(info != nullptr ? info->si_code : 0);
    report.Text(", fault address ").Pointer(info != nullptr ? info->si_addr : nullptr).Text("\n");
    report.Flush();
    report.Text("OVL stack frame is!\n");
    WriteScriptStack(report);
    report.Flush();
    if (g_FullDump.load())
        WriteMemoryMap(report);
    report.Text("Native stack:\n");
    report.Flush();
    console.Flush();
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
    if (report.Failed())
        console.Text("MiniDumpWriteDump failed. Error: ").Int(errno).Text(" \n");
    else
        console.Text("Minidump created.\n");
    close(fd);
    console.Text("Minidump filepath is ").Text(file).Text(".\n");
}

pid_t ThisThread() { return pid_t(syscall(SYS_gettid)); }

void UnhandledExceptionHandler(int signal, siginfo_t* info, void* context)
{
    pid_t none = 0;
    if (!g_HandlerThread.compare_exchange_strong(none, ThisThread())) {
        // A fault inside the handler ends the process at once; a fault of
        // another thread waits for the first report to end it.
        if (none == ThisThread())
            _exit(1);
        for (;;)
            pause();
    }
    SafeWriter out(STDOUT_FILENO);
    out.Text("\nException detected during headless!\n");
    out.Flush();
    // The report comes first: the script stack may be what is damaged.
    CreateMiniDump(signal, info, context, out);
    out.Text("OVL stack frame is!\n");
    WriteScriptStack(out);
    if (g_pCallStack != nullptr && g_pCallStack->name != nullptr)
        out.Text("Failing function is\n").Text(g_pCallStack->name).Text("\n");
    // Stands in for the fatal error report, which cannot run here.
    out.Text("Exception happened code=").Hex(uint32_t(signal), 8).Text(" address=");
    out.Pointer(InstructionAddress(context)).Text("\n");
    out.Flush();
    _exit(1);
}

// A version-4 UUID from the system's random bytes, as text.
void MakeUuid(char (&text)[40])
{
    uint8_t b[16] = {};
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        if (std::fread(b, 1, sizeof b, f) != sizeof b)
            std::memset(b, 0, sizeof b);
        std::fclose(f);
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

} // namespace

void CrashReport_Prepare()
{
    std::string folder = g_CommandLine.dumpFolder ? *g_CommandLine.dumpFolder : GetSaveDirectory();
    if (folder.empty())
        folder = "./";
    ReportPath* slot = g_Path.load() == &g_Paths[0] ? &g_Paths[1] : &g_Paths[0];
    MakeUuid(slot->uuid);
    const char last = folder.back();
    const std::string file = folder + (last == '/' || last == '\\' ? "" : "/") + slot->uuid + ".dmp";
    if (folder.size() >= kPathSize || file.size() >= kPathSize)
        return; // keeps the previous path
    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    const std::string fallback = temp + (temp.back() == '/' ? "" : "/") + slot->uuid + ".dmp";
    std::snprintf(slot->folder, kPathSize, "%s", folder.c_str());
    std::snprintf(slot->file, kPathSize, "%s", file.c_str());
    std::snprintf(slot->fallback, kPathSize, "%s", fallback.size() < kPathSize ? fallback.c_str() : "");
    g_FullDump = g_CommandLine.fullDump;
    g_Path.store(slot);
}

std::string CrashReport_Path()
{
    const ReportPath* path = g_Path.load();
    return path != nullptr ? path->file : std::string();
}

void CrashReport_Install()
{
    CrashReport_Prepare();
    // A stack overflow leaves no stack for the handler: it gets its own.
    static void* altStack = nullptr;
    constexpr size_t kAltStackSize = 256 * 1024;
    if (altStack == nullptr) {
        void* m = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED)
            altStack = m;
    }
    if (altStack != nullptr) {
        stack_t ss = {};
        ss.ss_sp = altStack;
        ss.ss_size = kAltStackSize;
        sigaltstack(&ss, nullptr);
    }
    // The unwinder loads on its first use, which may allocate: not in the handler.
    void* warm[1];
    backtrace(warm, 1);

    struct sigaction action = {};
    action.sa_sigaction = UnhandledExceptionHandler;
    sigemptyset(&action.sa_mask);
    // A fault inside the handler enters it again (not blocked), which ends
    // the process at once.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (const auto& s : kSignals)
        sigaction(s.signal, &action, nullptr);
}

void RuntimeCheck_ErrorHandler(int type, const char* file, int line, const char* module)
{
    std::printf("Error type %d at %s line %d in %s", type, file != nullptr ? file : "", line,
                module != nullptr ? module : "");
    std::fflush(stdout);
    std::exit(1);
}
