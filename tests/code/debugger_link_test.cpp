// The link alone: while a modal dialog blocks the main thread, its thread
// answers status requests and nothing else; once the dialog ends the main
// thread's poll serves every request again.
#include "code/debug_client.h"

#include "code/debugger.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

uint32_t Word(const std::vector<uint8_t>& body, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= body.size())
        std::memcpy(&v, body.data() + at, 4);
    return v;
}

TEST(DebuggerLink, DuringADialogOnlyStatusIsAnswered)
{
    ASSERT_TRUE(Debugger_Listen(0));
    Debugger_StartThread();
    {
        DebugClient c(Debugger_Port());
        ASSERT_TRUE(c.Ok());
        EXPECT_TRUE(c.Hello());
        c.Request(3, {}); // pause: not taken while the dialog is up
        c.Request(19, DebugWords({0})); // a batch: not answered
        c.Request(1, DebugWords({42, 0}));
        uint32_t command = 0;
        const std::vector<uint8_t> status = c.Reply(&command);
        EXPECT_EQ(command, 1u);
        EXPECT_EQ(Word(status, 0), 1u); // held by the dialog
        EXPECT_EQ(Word(status, 4), 42u);
        Debugger_StopThread();
        EXPECT_FALSE(Debugger_IsPaused());

        // The main thread serves again: a batch is answered now.
        c.Request(19, DebugWords({0}));
        std::vector<uint8_t> reply;
        for (int poll = 0; poll < 200 && reply.empty(); ++poll) {
            Debugger_Poll();
            c.SetTimeout(10);
            reply = c.Reply(&command);
        }
        EXPECT_EQ(command, 19u);
        EXPECT_EQ(reply.size(), 4u); // its count, 0
    }
    Debugger_Shutdown();
}

} // namespace
