#include "platform/env.h"

#include <cstdlib>

std::optional<std::string> Env_GetVariable(const char* name)
{
    if (name == nullptr)
        return std::nullopt;
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}
