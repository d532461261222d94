#include "core/process.h"

#include "core/filesystem.h"
#include "value/console.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

ProcessState g_Process;

namespace {

constexpr size_t kMaxAtFileName = 2047;

} // namespace

void Process_MoveAtFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find('@') != std::string::npos)
            names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        // Plain files only: no directories or links, nothing read-only or hidden.
        struct stat st;
        if (name.size() > kMaxAtFileName || name[0] == '.' || lstat(name.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
            continue;
        std::vector<std::string> parts;
        for (size_t from = 0;;) {
            const size_t at = name.find('@', from);
            parts.push_back(name.substr(from, at - from));
            if (at == std::string::npos)
                break;
            from = at + 1;
        }
        // An empty first part would name the root; ".." would climb out.
        bool refused = false;
        for (const std::string& part : parts)
            refused |= part.empty() || part == "..";
        if (refused) {
            DebugLogConsole.Output("Not moving \"%s\": its name leads out of the working directory\n", name.c_str());
            continue;
        }
        std::string target;
        for (const std::string& part : parts)
            target += (target.empty() ? "" : "/") + part;
        const std::string file = std::move(parts.back());
        parts.pop_back();
        if (File_MoveBelow(name, parts, file) != 0)
            DebugLogConsole.Output("Could not move \"%s\" to \"%s\"\n", name.c_str(), target.c_str());
    }
}
