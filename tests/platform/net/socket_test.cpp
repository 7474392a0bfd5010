// Listening, accepting, exact receives, sends to a peer that left, and waking blocked calls.
#include "platform/net/socket.h"
#include "support/message_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace plat::net;

// A listener on an ephemeral loopback port.
struct Listener {
    // Binding to port 0 lets the system pick a free port, so the real number is known only once
    // BoundAddress is asked after Bind. Failures use EXPECT because gtest's ASSERT macros return
    // from the function, which a constructor doesn't allow.
    Listener() {
        socket = CreateStreamSocket();
        EXPECT_NE(socket, kInvalidSocket);
        EXPECT_TRUE(Bind(socket, kLoopback, 0));
        EXPECT_TRUE(Listen(socket, 1));
        std::uint32_t address = 0;
        EXPECT_TRUE(BoundAddress(socket, address, port));
        EXPECT_EQ(address, kLoopback);
    }
    ~Listener() { Close(socket); }
    int socket = kInvalidSocket;
    std::uint16_t port = 0;
};

TEST(NetSockets, AddressesParseAndPrint) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t address;
    } cases[] = {{"127.0.0.1", true, kLoopback},
                 {"0.0.0.0", true, 0},
                 {"10.1.2.3", true, 0x0a010203},
                 {"localhost", false, 0},
                 {"1.2.3", false, 0},
                 {"256.0.0.1", false, 0},
                 {"", false, 0},
                 {"::1", false, 0}};
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a parse that reports success without writing
        // the address can't pass, not even for 0.0.0.0.
        std::uint32_t a = 0xdeadbeef;
        EXPECT_EQ(ParseAddress(c.text, a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a, c.address) << c.text;
            EXPECT_EQ(AddressText(a), c.text);
        }
    }
}

TEST(NetSockets, ExactReceiveGathersPartialSendsAndEndsWithThePeer) {
    Listener l;
    test::MessageClient client;
    ASSERT_TRUE(client.Connect(l.port));
    const int s = Accept(l.socket);
    ASSERT_NE(s, kInvalidSocket);
    // Six bytes arrive in two pieces. The first receive wants five, so it must wait past "ab" and
    // take "cde" from the second piece, leaving only "f".
    std::thread writer([&] {
        client.SendRaw("ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client.SendRaw("cdef");
        client.Close();
    });
    char buffer[6] = {};
    EXPECT_TRUE(ReceiveExact(s, buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    // One byte is left, then the peer is gone: asking for two fails.
    EXPECT_FALSE(ReceiveExact(s, buffer, 2));
    writer.join();
    // Sending to a peer that closed fails instead of raising SIGPIPE.
    bool failed = false;
    // One send can still succeed after the peer has closed, because the data goes into a local
    // buffer first. So 64 KiB blocks are repeated until one fails, at most 100 times.
    const std::string big(1 << 16, 'x');
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !SendAll(s, big.data(), big.size());
    EXPECT_TRUE(failed);
    Close(s);
}

TEST(NetSockets, ShutdownWakesABlockedAcceptAndABlockedReceive) {
    Listener l;
    std::atomic<bool> acceptEnded{false};
    std::thread acceptor([&] {
        EXPECT_EQ(Accept(l.socket), kInvalidSocket);
        acceptEnded = true;
    });
    // The pause gives the thread time to enter Accept. The flag still being false then shows that
    // the call really blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acceptEnded);
    // Shutdown wakes the thread but leaves the descriptor open. Closing waits until after the
    // join, so the number can't be reused while Accept still has it.
    Shutdown(l.socket);
    acceptor.join();

    Listener l2;
    test::MessageClient client;
    ASSERT_TRUE(client.Connect(l2.port));
    const int s = Accept(l2.socket);
    std::thread receiver([&] {
        char c;
        EXPECT_FALSE(ReceiveExact(s, &c, 1));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Shutdown(s);
    receiver.join();
    Close(s);
}

TEST(NetSockets, APortInUseIsRefused) {
    Listener l;
    const int second = CreateStreamSocket();
    // The refusal may come from Bind or from Listen, and either one satisfies the test.
    EXPECT_FALSE(Bind(second, kLoopback, l.port) && Listen(second, 1));
    Close(second);
}

} // namespace
