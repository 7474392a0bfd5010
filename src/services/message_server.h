#pragma once
// The message server: one client at a time over TCP exchanges typed key/value messages with the
// game. The listener thread queues what the client sends by message type; the main thread takes
// the oldest message of a type and sends its own messages itself.
#include "core/core.h"
#include "services/message.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace server {

class CServerListenerThread;

constexpr int kDefaultBufferSize = 256000;
// What the queues hold together while scripts do not take their messages: the bodies, each
// counted with what keeping it costs besides, so that a flood of tiny bodies is bounded too.
constexpr std::size_t kQueueLimit = std::size_t{16} << 20;
constexpr std::size_t kQueuedBodyOverhead = 64;

class CServer : public COurObject {
public:
    CServer();
    const char* GetClassName() const override { return "server::CServer"; }
    // Closes both sockets, waits for the listener thread and frees what is queued.
    ~CServer() override;
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Opens the listening socket and starts the listener thread; errors are COurExceptions.
    void init(int port, int bufferSize);

    // The oldest message of the type, now the caller's, or null when none is queued. Bodies
    // that do not decode are dropped with a log line.
    CMessage* popMessage(std::uint16_t type);
    // Sends the message to the client; "Error while sending." when that fails, and the client
    // counts as gone.
    void send(const CMessage& message);
    bool isConnected() const;
    // Where the listening socket is bound.
    bool boundAddress(std::uint32_t& address, std::uint16_t& port) const;

    // Listener side: queues a raw body under its type, or counts it dropped when the queues are
    // full.
    void pushMessage(std::uint16_t type, const char* body, std::size_t length);
    enum DropReason { DROPPED_MALFORMED, DROPPED_FULL };
    void countDropped(DropReason reason);

private:
    // Logs the drops the listener counted since the last report.
    void reportDrops(unsigned malformed, unsigned full);

    int m_listening = -1;
    std::unique_ptr<CServerListenerThread> m_listener;
    std::size_t m_bufferSize = 0;
    std::vector<char> m_sendBuffer;
    mutable std::mutex m_mutex; // guards the queues and the counts below
    std::map<std::uint16_t, std::deque<std::string>> m_queues;
    std::size_t m_queuedBytes = 0;
    unsigned m_droppedMalformed = 0;
    unsigned m_droppedFull = 0;
};

// The one server, null when none was started.
extern CServer* g_server;

// Starts the one server; "Server is allready initialized." when there is one. A server whose
// start fails is deleted again, so a later start can succeed.
CServer* StartServer(int port, int bufferSize);
// The one server; "Server is not initialized." without one.
CServer* GetServer();
void DestroyServer();

} // namespace server
