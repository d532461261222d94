// The script call stack: every function of the game's code links a frame on
// its native stack; error texts and the call-stack built-in read the list.
#pragma once

struct StackFrame {
    StackFrame* previous; // the head when this frame was pushed
    const char* name;     // the function's name in the code table
    int line;             // the line now running; 0 on entry
};

// The innermost frame, or null outside the game's code.
extern StackFrame* g_pCallStack;

inline void StackFrame_Push(StackFrame* frame, const char* name, int line)
{
    frame->previous = g_pCallStack;
    frame->name = name;
    frame->line = line;
    g_pCallStack = frame;
}

inline void StackFrame_Pop(StackFrame* frame)
{
    g_pCallStack = frame->previous;
}
