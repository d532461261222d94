// The process environment.
#pragma once

#include <optional>
#include <string>

// The value of the environment variable, or nothing when it is not set.
std::optional<std::string> Env_GetVariable(const char* name);
