#include "platform/dynlib.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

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

void* DynLib_Open(const std::string& folder, const char* name, std::string* error)
{
    const std::string file = DynLib_FileName(name);
    if (file.empty() || folder.empty()) {
        *error = file.empty() ? "a library name may not hold a path" : "no folder to load libraries from";
        return nullptr;
    }
    const std::string path = folder.back() == '/' ? folder + file : folder + "/" + file;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        *error = why != nullptr ? why : "unknown reason";
    }
    return library;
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
