/*
 * Checks which messages a window procedure sees, in which order, and what stays in the queue. A
 * test creates windows whose procedure records into a Seen, posts messages or shows the window,
 * and then reads the queue with PeekMessage. The queue is state shared by the tests, so the
 * fixture resets it after each one.
 */
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>
#include <vector>

using namespace plat::window;

namespace {

struct Seen {
    std::vector<std::uint32_t> messages;
};

// The procedure keeps a reference to `seen`, which therefore has to live until the window is
// destroyed.
WindowProc Recorder(Seen& seen) {
    return [&seen](Window&, std::uint32_t m, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        seen.messages.push_back(m);
        return 0;
    };
}

class MessageQueueTest : public ::testing::Test {
protected:
    void TearDown() override { ResetQueue(); }
};

TEST_F(MessageQueueTest, QuitComesOnlyWhenNothingElseWaitsAndKeepsTheLastCode) {
    Seen seen;
    WindowDesc d;
    Window* w = Window::Create(d, Recorder(seen));
    // WM_CREATE arrives during Create, before anything is taken from the queue.
    ASSERT_EQ(seen.messages, std::vector<std::uint32_t>{WM_CREATE});
    // Posted ahead of the size message, yet the quit message must come out after it, and with 5,
    // the code posted last.
    PostQuitMessage(3);
    PostMessage(w, WM_SIZE, SIZE_RESTORED, MakeSizeParam(10, 20));
    PostQuitMessage(5);
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.message, WM_SIZE);
    EXPECT_EQ(LowWord(m.lParam), 10);
    EXPECT_EQ(HighWord(m.lParam), 20);
    DispatchMessage(m);
    EXPECT_FALSE(PeekMessage(m, false)); // a drain leaves the quit message alone
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(m.wParam), 5);
    EXPECT_FALSE(PeekMessage(m));
    w->Destroy();
    EXPECT_EQ(seen.messages, (std::vector<std::uint32_t>{WM_CREATE, WM_SIZE, WM_DESTROY}));
}

TEST_F(MessageQueueTest, DestroyingAWindowDropsItsQueuedMessagesAndItsChildren) {
    Seen parentSeen, childSeen;
    WindowDesc d;
    Window* parent = Window::Create(d, Recorder(parentSeen));
    d.parent = parent;
    Window* child = Window::Create(d, Recorder(childSeen));
    child->SetText("kept");
    EXPECT_EQ(child->GetText(), "kept");
    // Not dispatched: destroying the parent must discard it, or the queue would hold a message for
    // a window that is gone.
    PostMessage(child, WM_SIZE);
    parent->Destroy();
    Message m;
    EXPECT_FALSE(PeekMessage(m));
    EXPECT_EQ(childSeen.messages, (std::vector<std::uint32_t>{WM_CREATE, WM_DESTROY}));
}

TEST_F(MessageQueueTest, AShownOffscreenWindowIsActive) {
    if (!IsOffscreen() && !EnsureVideo())
        GTEST_SKIP() << "no video";
    Seen seen;
    WindowDesc d;
    d.native = true;
    d.width = 64;
    d.height = 48;
    d.title = "test";
    Window* w = Window::Create(d, Recorder(seen));
    ASSERT_NE(w, nullptr);
    w->Show();
    if (!IsOffscreen()) {
        // GTEST_SKIP leaves the test at once, so the window is destroyed before it.
        w->Destroy();
        GTEST_SKIP() << "a display is present";
    }
    EXPECT_TRUE(w->HasFocus());
    int cw = 0, ch = 0;
    w->GetClientSize(cw, ch);
    EXPECT_EQ(cw, 64);
    EXPECT_EQ(ch, 48);
    Message m;
    bool activated = false;
    while (PeekMessage(m)) {
        if (m.window == w && m.message == WM_ACTIVATE && m.wParam == WA_ACTIVE)
            activated = true;
        DispatchMessage(m);
    }
    EXPECT_TRUE(activated);
    w->Destroy();
}

} // namespace
