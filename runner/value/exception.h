// The native exception that carries script errors and thrown script values
// through the runner's and the game's functions.
#pragma once

#include "value/rvalue.h"

#include <string>
#include <vector>

struct TBOVLException {
    RValue value{}; // the thrown script value

    // A runner error's fields. They travel beside the value until the script
    // object runtime builds them into the exception struct that value holds.
    std::string message;
    std::string longMessage;
    std::string script;
    int line = 0;
    std::vector<std::string> stacktrace; // innermost frame first
};

// Builds a runner error's exception (message, long text, script, line and
// the stack-trace texts, which it takes over and frees); the caller throws it.
void TBOVLException_Throw(TBOVLException* result, const char* message, const char* longMessage,
                          const char* script, int line, char** stacktrace, int count);
