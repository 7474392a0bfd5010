#pragma once
// The message server's listener thread: accepts one client at a time and queues the bodies of
// its messages with the server. It never touches the value pool, script objects or the log.
#include "core/core.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class CServer;

// An accepted connection; the socket is closed when the last holder lets it go, so the main
// thread can send on it while the listener drops it.
struct ClientConnection {
    explicit ClientConnection(int socket) : socket(socket) {}
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;
    const int socket;
};

class CServerListenerThread : public COurObject {
public:
    CServerListenerThread(CServer& server, int listening, std::size_t bufferSize);
    const char* GetClassName() const override { return "server::CServerListenerThread"; }
    // Stops and joins the thread.
    ~CServerListenerThread() override;
    CServerListenerThread(const CServerListenerThread&) = delete;
    CServerListenerThread& operator=(const CServerListenerThread&) = delete;

    // Starts the thread.
    void Create();
    // Ends a blocked accept or receive and waits for the thread to end.
    void Stop();

    bool isConnected() const { return m_connected.load(); }
    // The current client, null when there is none.
    std::shared_ptr<ClientConnection> client() const;
    // Marks the client gone after a failed send and ends its connection.
    void dropClient(const std::shared_ptr<ClientConnection>& client);

private:
    void Run();
    void Serve(const ClientConnection& client);

    CServer& m_server;
    const int m_listening;
    const std::size_t m_bufferSize;
    std::vector<char> m_buffer; // listener thread only
    std::atomic<bool> m_connected{false};
    mutable std::mutex m_mutex; // guards the two below
    std::shared_ptr<ClientConnection> m_client;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace server
