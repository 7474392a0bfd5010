// The message server over loopback, driven by a client that speaks the wire format.
#include "platform/net/socket.h"
#include "services/game_scripts.h"
#include "services/message_codec.h"
#include "services/message_server.h"
#include "support/memory_config.h"
#include "support/message_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using test::MessageClient;
using test::WireEntry;
using test::WireMessage;

// The server works on its own thread, so tests poll for its effects. The condition is tried before
// the time is checked, so it runs at least once even with a timeout of 0.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Compares only the end of each line, so anything printed in front of the message does not matter.
// Lines from earlier tests may still be there, which is why most callers take the difference of
// two counts.
int CountLogLines(const std::string& line) {
    int n = 0;
    for (const std::string& l : g_console->GetLines())
        if (l.size() >= line.size() && l.compare(l.size() - line.size(), line.size(), line) == 0)
            ++n;
    return n;
}

class MessageServerTest : public ::testing::Test {
protected:
    // The body of the destructor runs before the members are destroyed, so the server stops while
    // the scripts still exist. The configuration pointer may refer to a local of the test body, so
    // it must not outlive the test.
    ~MessageServerTest() override {
        server::DestroyServer();
        config::g_config = nullptr;
    }
    // Starts the server on a free loopback port.
    server::CServer* Start(int bufferSize = server::kDefaultBufferSize) {
        // Port 0 lets the system choose a free port, which is then read back into the fixture for
        // the clients.
        server::CServer* s = server::StartServer(0, bufferSize);
        std::uint32_t address = 0;
        EXPECT_TRUE(s->boundAddress(address, port));
        return s;
    }
    void Connect(MessageClient& client) {
        ASSERT_TRUE(client.Connect(port));
        // A client's connect can succeed while the connection still waits to be accepted, so this
        // also waits until the server sees it.
        ASSERT_TRUE(WaitFor([] { return server::g_server->isConnected(); }));
    }
    // The next message of the type, waiting for it to arrive.
    server::CMessage* Pop(std::uint16_t type, int timeoutMs = 10000) {
        // Each poll pops, and the first message found ends the wait, so none is taken and lost.
        // The caller owns the result, which is null after a timeout.
        server::CMessage* m = nullptr;
        WaitFor([&] { return (m = server::g_server->popMessage(type)) != nullptr; }, timeoutMs);
        return m;
    }
    std::string Entry(server::CMessage* m, const std::string& key) {
        scripts::ValueHolder v(m->get(key));
        return v.get() ? std::string(v->typeName()) + " " + v->sourceText() : "<missing>";
    }

    test::GameScripts scripts;
    std::uint16_t port = 0;
};

TEST_F(MessageServerTest, TypedValuesArriveAndMessagesGoOut) {
    Start();
    MessageClient client;
    Connect(client);
    // Keys ignore case: Count is found as count, and TWICE replaces twice, so seven entries become
    // six. Booleans do not: TRUE reads as false, while Truely reads as true without being exactly
    // True.
    ASSERT_TRUE(client.Send(7, {{"Count", 0, "42"},
                                {"ratio", 1, "1.5"},
                                {"name", 2, "a b"},
                                {"yes", 3, "Truely"},
                                {"no", 3, "TRUE"},
                                {"twice", 0, "1"},
                                {"TWICE", 0, "2"}}));
    std::unique_ptr<server::CMessage> m(Pop(7));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getType(), 7);
    EXPECT_EQ(m->GetClassName(), std::string("server::CMessage"));
    EXPECT_EQ(Entry(m.get(), "count"), "int 42");
    EXPECT_EQ(Entry(m.get(), "ratio"), "float 1.5");
    EXPECT_EQ(Entry(m.get(), "name"), "string \"a b\"");
    EXPECT_EQ(Entry(m.get(), "yes"), "boolean true");
    EXPECT_EQ(Entry(m.get(), "no"), "boolean false");
    EXPECT_EQ(Entry(m.get(), "twice"), "int 2");
    EXPECT_EQ(m->size(), 6u);

    // Out: every kind of value, and an object value without an object as type 6 with no text.
    server::CMessage out(65535);
    // The raw pointers are kept because the expected texts below contain the objects' addresses.
    auto* map = new scripts::CMap();
    scripts::ReleaseValue(map->set("k", scripts::g_valuePool->newInt(1)));
    auto* vector = new scripts::CVector();
    vector->pushBack(scripts::g_valuePool->newInt(1));
    vector->pushBack(scripts::g_valuePool->newInt(2));
    auto* values = new scripts::ValueList{scripts::g_valuePool->newInt(5)};
    auto* list = new scripts::CListWrapper(values);
    out.set("i", scripts::g_valuePool->newInt(-3));
    out.set("f", scripts::g_valuePool->newFloat(0.25f));
    out.set("s", scripts::g_valuePool->newString("text"));
    out.set("b", scripts::g_valuePool->newBool(true));
    out.set("none", scripts::g_valuePool->newObject(nullptr));
    out.set("map", scripts::g_valuePool->newObject(map));
    out.set("vec", scripts::g_valuePool->newObject(vector));
    out.set("obj", scripts::g_valuePool->newObject(new scripts::CScriptObject()));
    out.set("list", scripts::g_valuePool->newList(list));
    server::g_server->send(out);
    WireMessage got;
    ASSERT_TRUE(client.Read(got));
    EXPECT_EQ(got.type, 65535);
    EXPECT_EQ(got.entries.size(), 9u);
    auto identity = [](const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); };
    EXPECT_EQ(got["i"], "-3");
    EXPECT_EQ(got["f"], "0.25");
    EXPECT_EQ(got["s"], "text");
    EXPECT_EQ(got["b"], "True");
    EXPECT_EQ(got["none"], "");
    EXPECT_EQ(got["map"], identity(map) + ",scripts::CMap size:1");
    EXPECT_EQ(got["vec"], identity(vector) + ",scripts::CVector size:2");
    // The address sent for a list is that of the inner ValueList, not of its wrapper, followed by
    // the number of values.
    EXPECT_EQ(got["list"], identity(values) + ",1");
    for (const WireEntry& e : got.entries) {
        if (e.key == "none") {
            EXPECT_EQ(e.type, 6);
        }
    }

    // A message without entries is the type text and its 0 byte alone.
    server::g_server->send(server::CMessage(12));
    std::string body;
    ASSERT_TRUE(client.ReadBody(body));
    EXPECT_EQ(body, std::string("12\0", 3));
}

TEST_F(MessageServerTest, EachTypeIsFirstInFirstOut) {
    Start();
    MessageClient client;
    Connect(client);
    for (auto [type, text] : {std::pair{1, "a"}, {2, "b"}, {1, "c"}, {3, "d"}, {1, "e"}})
        ASSERT_TRUE(client.Send(static_cast<std::uint16_t>(type), {{"v", 2, text}}));
    std::string order;
    // Type 1 was sent a, c, e, with b and d in between under other types. Popping 1, 2, 1, 1, 3
    // therefore gives a, b, c, e, d: the order holds within a type, not across types.
    for (int type : {1, 2, 1, 1, 3}) {
        std::unique_ptr<server::CMessage> m(Pop(static_cast<std::uint16_t>(type)));
        ASSERT_NE(m, nullptr);
        scripts::ValueHolder v(m->get("v"));
        order += v->toString();
    }
    EXPECT_EQ(order, "abced");
    EXPECT_EQ(server::g_server->popMessage(1), nullptr);
}

TEST_F(MessageServerTest, BodiesUpToTheBufferSizeMinusOneAreTaken) {
    Start(64);
    MessageClient client;
    Connect(client);
    // Builds a text entry of the exact length: 5 bytes up to the type byte, the filler and a
    // closing 0. For 63 that is 57 filler characters. The length must be at least 6, or the
    // unsigned subtraction wraps.
    auto bodyOf = [](std::size_t length) {
        std::string body("4\0k\0\x02", 5);
        body += std::string(length - body.size() - 1, 'x');
        body.push_back('\0');
        return body;
    };
    ASSERT_TRUE(client.SendBody(bodyOf(64)));  // dropped: as long as the buffer
    ASSERT_TRUE(client.SendBody(bodyOf(200))); // dropped, read in pieces
    ASSERT_TRUE(client.SendBody(bodyOf(63)));  // the longest taken
    std::unique_ptr<server::CMessage> m(Pop(4));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Entry(m.get(), "k"), "string \"" + std::string(57, 'x') + "\"");
    // The bodies are read in the order sent, so once the third has arrived the first two have been
    // handled. Finding nothing here means that they were dropped, not that they are late.
    EXPECT_EQ(server::g_server->popMessage(4), nullptr);
    EXPECT_TRUE(server::g_server->isConnected());

    // The server's own bodies stop at the same limit.
    server::CMessage fits(4), tooLong(4);
    // 5 + 57 + 1 is 63 bytes, one less than the buffer; one more character makes 64 and is
    // refused.
    fits.set("k", scripts::g_valuePool->newString(std::string(57, 'y')));
    tooLong.set("k", scripts::g_valuePool->newString(std::string(58, 'y')));
    server::g_server->send(fits);
    std::string body;
    ASSERT_TRUE(client.ReadBody(body));
    EXPECT_EQ(body.size(), 63u);
    try {
        server::g_server->send(tooLong);
        ADD_FAILURE() << "sent";
    } catch (const COurException& e) {
        EXPECT_EQ(e.GetMessage(), "CServer::encodeMessage message is too long.");
    }
}

TEST_F(MessageServerTest, TheHeaderCarriesTwentyFourBitsOfLength) {
    Start();
    MessageClient client;
    Connect(client);
    // Longer than 65535, so a length cut to 16 bits would lose the top part: 70008 would turn into
    // 4472.
    const std::string text(70000, 'z');
    ASSERT_TRUE(client.Send(9, {{"big", 2, text}}));
    std::unique_ptr<server::CMessage> m(Pop(9));
    ASSERT_NE(m, nullptr);
    scripts::ValueHolder v(m->get("big"));
    EXPECT_EQ(v->toString(), text);

    server::CMessage out(9);
    out.set("big", scripts::g_valuePool->newString(text));
    server::g_server->send(out);
    std::string body;
    ASSERT_TRUE(client.ReadBody(body));
    // The type text with its 0, the key with its 0, the type byte, the text and its closing 0:
    // 70008 bytes.
    EXPECT_EQ(body.size(), 2 + 4 + 1 + text.size() + 1);
}

TEST_F(MessageServerTest, MalformedBodiesAreDroppedAndTheConnectionStays) {
    Start();
    MessageClient client;
    Connect(client);
    using namespace std::string_literals;
    // The s suffix keeps the 0 bytes inside the strings, where a plain literal would end at the
    // first one. The entry for type 4 is split in two because the escape would otherwise take in
    // the digit 1 that follows.
    const std::string bad[] = {
        ""s,              // empty
        "abc\0"s,         // type not a number
        "70000\0"s,       // type out of range
        "12"s,            // type text not ended
        "1\0key"s,        // key not ended
        "1\0k\0"s,        // no type byte
        "1\0k\0\x07x\0"s, // unknown type byte
        "1\0k\0\x04"
        "1,a\0"s,             // objects are not read
        "1\0k\0\x06"s,        // nor nulls
        "1\0k\0\0abc\0"s,     // no number
        "1\0k\0\x01\0"s,      // no number
        "1\0k\0\x02unended"s, // text not ended
    };
    const int before = CountLogLines("Message server: malformed message dropped");
    for (const std::string& body : bad)
        ASSERT_TRUE(client.SendBody(body));
    // The valid message goes last: when it can be popped, the bad ones before it have been read.
    // Its number also shows that leading space and trailing text are accepted, as long as there
    // are digits.
    ASSERT_TRUE(client.Send(1, {{"ok", 0, " 7 apples"}}));
    std::unique_ptr<server::CMessage> m(Pop(1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Entry(m.get(), "ok"), "int 7");
    EXPECT_EQ(CountLogLines("Message server: malformed message dropped") - before,
              static_cast<int>(std::size(bad)));
    EXPECT_TRUE(server::g_server->isConnected());
}

TEST_F(MessageServerTest, FullQueuesDropWhatComesUntilScriptsTakeMessages) {
    Start();
    MessageClient client;
    Connect(client);
    const std::string body = std::string("5\0k\0\x02", 5) + std::string(249994, 'q') + '\0';
    ASSERT_EQ(body.size(), 250000u);
    // Each queued body counts with a fixed overhead on top of its length, and the division rounds
    // down to whole messages. Sending two more than that must lose exactly two.
    const int fit = static_cast<int>(server::kQueueLimit / (body.size() + server::kQueuedBodyOverhead));
    for (int i = 0; i < fit + 2; ++i)
        ASSERT_TRUE(client.SendBody(body));
    client.Close();
    // The listener has read everything once it sees the end of the connection.
    ASSERT_TRUE(WaitFor([] { return !server::g_server->isConnected(); }));
    // Taken after the listener has read everything, yet the two lines are still to come: the drops
    // reach the console only during the pops below, so the count after them is the one that
    // matters.
    const int before = CountLogLines("Message server: queue full, message dropped");
    int taken = 0;
    // Popping works without a client, unlike the script command, and each message belongs to
    // whoever popped it.
    while (server::CMessage* m = server::g_server->popMessage(5)) {
        delete m;
        ++taken;
    }
    EXPECT_EQ(taken, fit);
    EXPECT_EQ(CountLogLines("Message server: queue full, message dropped") - before, 2);
}

TEST_F(MessageServerTest, ScriptsReceiveOnlyWithAClientAndQueuesOutliveConnections) {
    // Tells three results apart. With no client the command gives null, with a client but nothing
    // queued an object value that holds no object, whose address reads as 0, and otherwise the
    // message, from which n is returned.
    scripts.runner.Load("take(t)\n{\n  object m = receiveMessage(t);\n"
                        "  if (getAddres(m) == \"0\") return getType(m);\n  return m.get(\"n\");\n}\n");
    EXPECT_EQ(scripts.EvalError("receiveMessage(3)"), "Server is not initialized.");
    EXPECT_EQ(scripts.Eval("startServer(0)"), "null");
    std::uint32_t address = 0;
    ASSERT_TRUE(server::g_server->boundAddress(address, port));
    EXPECT_EQ(address, 0x7f000001u); // loopback unless configured otherwise
    EXPECT_EQ(scripts.EvalError("startServer(0, 1000)"), "Server is allready initialized.");
    EXPECT_EQ(scripts.Eval("take(3)"), "\"null\"");
    {
        MessageClient client;
        Connect(client);
        EXPECT_EQ(scripts.Eval("take(3)"), "\"object\""); // a null object: nothing queued
        ASSERT_TRUE(client.Send(3, {{"n", 0, "1"}}));
        ASSERT_TRUE(client.Send(3, {{"n", 0, "2"}}));
        // The poll stops at the first message, so the second stays for the next connection to
        // find.
        ASSERT_TRUE(WaitFor([&] { return scripts.Eval("take(3)") == "1"; }));
    }
    // The client closed at the end of the block. Waiting for the server to notice makes sure that
    // the second message has been read, and that the next call runs with nobody connected.
    ASSERT_TRUE(WaitFor([] { return !server::g_server->isConnected(); }));
    EXPECT_EQ(scripts.Eval("take(3)"), "\"null\""); // kept while nobody is connected
    MessageClient again;
    Connect(again);
    EXPECT_EQ(scripts.Eval("take(3)"), "2");
}

TEST_F(MessageServerTest, FailedStartsLeaveNoServerBehind) {
    MemoryConfig settings;
    config::g_config = &settings;
    // 15 is just under the smallest buffer size, 16. On Linux, error 99 means that the address
    // does not belong to this machine, and error 98, further down, that it is in use.
    struct Case {
        const char* address;
        int bufferSize;
        const char* error;
    } cases[] = {{"127.0.0.1", 15, "Invalid server buffer size 15"},
                 {"127.0.0.1", -1, "Invalid server buffer size -1"},
                 {"nowhere", 1000, "Invalid server address nowhere"},
                 {"1.2.3.4", 1000, "Can't bind to port. Error 99"}};
    for (const Case& c : cases) {
        settings.values["serveraddress"] = c.address;
        try {
            server::StartServer(0, c.bufferSize);
            ADD_FAILURE() << c.error;
        } catch (const COurException& e) {
            EXPECT_EQ(e.GetMessage(), c.error);
        }
        // A server left behind by a failed start would make the next one fail as already
        // initialized.
        EXPECT_EQ(server::g_server, nullptr);
    }
    settings.values.erase("serveraddress");
    // A port another socket listens on is refused; the next start succeeds.
    const int holder = plat::net::CreateStreamSocket();
    ASSERT_TRUE(plat::net::Bind(holder, plat::net::kLoopback, 0) && plat::net::Listen(holder, 1));
    std::uint32_t address = 0;
    std::uint16_t busy = 0;
    ASSERT_TRUE(plat::net::BoundAddress(holder, address, busy));
    try {
        server::StartServer(busy, 1000);
        ADD_FAILURE();
    } catch (const COurException& e) {
        EXPECT_EQ(e.GetMessage(), "Can't bind to port. Error 98");
    }
    plat::net::Close(holder);
    EXPECT_EQ(server::g_server, nullptr);
    Start();
    EXPECT_NE(server::g_server, nullptr);
}

TEST_F(MessageServerTest, AnOpenAddressIsLogged) {
    MemoryConfig settings;
    settings.values["serveraddress"] = "0.0.0.0";
    config::g_config = &settings;
    Start();
    // Starts at 1, so that the 0 expected below has to come from the call.
    std::uint32_t address = 1;
    ASSERT_TRUE(server::g_server->boundAddress(address, port));
    EXPECT_EQ(address, 0u);
    // The line names the port that was asked for, 0, not the one the system chose.
    EXPECT_EQ(CountLogLines("Message server open to the network on 0.0.0.0:0"), 1);
}

TEST_F(MessageServerTest, DestroyEndsABlockedAcceptAndABlockedReceive) {
    Start();
    // Gives the listener time to block in accept; destroying the server at once might miss that
    // case. The pause further down does the same for receive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto t0 = std::chrono::steady_clock::now();
    server::DestroyServer(); // listener blocked in accept
    Start();
    MessageClient client;
    Connect(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server::DestroyServer(); // listener blocked in receive
    // One limit covers both shutdowns and the start between them, so a listener that is not woken
    // shows up as a failure or a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(client.WaitClosed());
    try {
        server::GetServer();
        ADD_FAILURE();
    } catch (const COurException& e) {
        EXPECT_EQ(e.GetMessage(), "Server is not initialized.");
    }
}

// Counts the entries of the Linux directory that lists this process's open descriptors. The
// iterator's own descriptor is counted too, but equally in both calls, so it cancels out.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        (void)entry, ++n;
    return n;
}

TEST_F(MessageServerTest, ManyClientsAtOnceAllGetThrough) {
    const std::size_t before = OpenDescriptors();
    Start();
    constexpr int kClients = 5;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([this, i] {
            // The client lives only in its thread and closes on leaving it, perhaps before the
            // server has accepted it. What it sent must still arrive.
            MessageClient c;
            ASSERT_TRUE(c.Connect(port));
            ASSERT_TRUE(c.Send(8, {{"who", 0, std::to_string(i)}}));
        });
    for (std::thread& t : clients)
        t.join();
    // The order of arrival is not fixed, so the numbers go into a set; its size then shows that
    // none came twice.
    std::set<int> seen;
    for (int i = 0; i < kClients; ++i) {
        std::unique_ptr<server::CMessage> m(Pop(8));
        ASSERT_NE(m, nullptr) << i;
        scripts::ValueHolder v(m->get("who"));
        seen.insert(v->toInt());
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kClients));
    // A failed send counts the client as gone.
    ASSERT_TRUE(WaitFor([] { return !server::g_server->isConnected(); }));
    try {
        server::g_server->send(server::CMessage(1));
        ADD_FAILURE();
    } catch (const COurException& e) {
        EXPECT_EQ(e.GetMessage(), "Error while sending.");
    }
    // The server's own sockets must be closed before the count is compared with the one taken
    // before it started.
    server::DestroyServer();
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
