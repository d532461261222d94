#include "platform/dynlib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

std::string DynLib_FileName(const char* name)
{
    if (name == nullptr || *name == '\0' || std::strpbrk(name, "/\\:") != nullptr || std::strcmp(name, "..") == 0)
        return {};
    std::string file = name;
    const size_t n = file.size();
    if (n > 4 && strcasecmp(file.c_str() + n - 4, ".dll") == 0)
        file.replace(n - 4, 4, ".so");
    return file;
}

namespace {

void* OpenPath(const std::string& path, std::string* error)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error->empty()) {
        const char* why = dlerror();
        *error = why != nullptr ? why : "unknown reason";
    }
    return library;
}

// ELF machine numbers and their names.
struct MachineName {
    uint16_t machine;
    const char* name;
};
constexpr MachineName kMachines[] = {
    {3, "x86/I386"}, {8, "MIPS"}, {20, "POWERPC"}, {21, "POWERPC64"}, {40, "ARM"}, {50, "IA64"},
    {62, "x64/AMD64"}, {183, "ARM64"}, {243, "RISC-V"},
};
// The machines a program can be built for here: others are only possibly what the number says.
constexpr uint16_t kKnownMachines[] = {3, 50, 62, 183};

#if defined(__aarch64__)
constexpr uint16_t kOwnMachine = 183;
#else
constexpr uint16_t kOwnMachine = 62;
#endif

const char* MachineText(uint16_t machine)
{
    for (const MachineName& m : kMachines)
        if (m.machine == machine)
            return m.name;
    return "Unknown";
}

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

} // namespace

void* DynLib_Open(const std::string& folder, const char* name, std::string* error)
{
    const std::string file = DynLib_FileName(name);
    if (file.empty() || folder.empty()) {
        *error = file.empty() ? "a library name may not hold a path" : "no folder to load libraries from";
        return nullptr;
    }
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    error->clear();
    if (void* library = OpenPath(dir + file, error))
        return library;
    const size_t dot = file.find('.');
    if (dot == std::string::npos)
        return nullptr;
    const std::string stem = file.substr(0, dot);
    static const char* const kForms[][2] = {{"lib", ".so"},     {"", "_x64.so"},     {"lib", "_x64.so"},
                                            {"", "_arm.so"},    {"lib", "_arm.so"},  {"", "_arm64.so"},
                                            {"lib", "_arm64.so"}};
    for (const auto& form : kForms) {
        std::string ignored;
        if (void* library = OpenPath(dir + form[0] + stem + form[1], &ignored))
            return library;
    }
    return nullptr;
}

std::string DynLib_Diagnose(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "File doesn't exist.";
    if (S_ISDIR(st.st_mode))
        return "Path points to a directory, not a file.";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "Couldn't open the file for inspection.";
    uint8_t head[64] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (st.st_size == 0)
        return "The file is empty.";
    if (st.st_size <= 64 || got < sizeof head)
        return "The file is too small to be a valid library.";
    const uint32_t magic = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    if (magic != 0x7F454C46u) {
        std::string text = "The file is not a valid library (expected a 0x7f454c46 signature, got 0x" + Hex(magic, 8) + ").";
        if (head[0] == 'M' && head[1] == 'Z')
            text += " Looks like a Windows binary (DLL).";
        else if (((head[0] == 0xCE || head[0] == 0xCF) && head[1] == 0xFA && head[2] == 0xED && head[3] == 0xFE) ||
                 (head[0] == 0xCA && head[1] == 0xFE && head[2] == 0xBA && head[3] == 0xBE))
            text += " Looks like a Mac binary (DyLib).";
        return text;
    }
    const uint16_t machine = uint16_t(head[18] | head[19] << 8);
    if (machine == kOwnMachine)
        return {};
    const bool known = std::find(std::begin(kKnownMachines), std::end(kKnownMachines), machine) != std::end(kKnownMachines);
    return std::string(known ? "Machine type" : "Possible machine type") + " mismatch - library is type " +
           std::to_string(machine) + " (" + MachineText(machine) + "), game is type " + std::to_string(kOwnMachine) +
           " (" + MachineText(kOwnMachine) + ").";
}

void* DynLib_Symbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    if (std::strchr(name, '@') == nullptr)
        return dlsym(library, name);
    std::string linuxName = name;
    std::replace(linuxName.begin(), linuxName.end(), '@', '$');
    return dlsym(library, linuxName.c_str());
}

void DynLib_Close(void* library)
{
    if (library != nullptr)
        dlclose(library);
}
