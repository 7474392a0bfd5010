/*
 * Runs a thread that accepts one client, serves it until its frames end, and only then accepts the
 * next. Bodies with a readable type go to the server's queues, the rest are only counted. Other
 * threads get at a blocked accept or receive by shutting the socket down, while closing a client's
 * socket is left to the last holder of the connection.
 */
#include "services/listener_thread.h"

#include "platform/net/socket.h"
#include "services/frame_reader.h"
#include "services/message_codec.h"
#include "services/message_server.h"

#include <system_error>

namespace server {

ClientConnection::~ClientConnection() {
    plat::net::Close(socket);
}

CServerListenerThread::CServerListenerThread(CServer& server, int listening, std::size_t bufferSize)
    : m_server(server), m_listening(listening), m_bufferSize(bufferSize) {}

CServerListenerThread::~CServerListenerThread() {
    Stop();
}

void CServerListenerThread::Create() {
    try {
        m_thread = std::thread(&CServerListenerThread::Run, this);
    } catch (const std::system_error&) {
        throw COurException("CServerListenerThread::Create::Cannot create the thread.");
    }
}

void CServerListenerThread::Stop() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock that Run takes to publish a client: either Run sees the flag and
        // leaves, or the client is already in m_client and is shut down here.
        m_stopping = true;
        if (m_client)
            plat::net::Shutdown(m_client->socket);
    }
    // Comes before the join, which would otherwise wait for a thread still blocked in accept.
    plat::net::Shutdown(m_listening);
    if (m_thread.joinable())
        m_thread.join();
    m_client.reset();
    m_connected = false;
}

std::shared_ptr<ClientConnection> CServerListenerThread::client() const {
    std::lock_guard lock(m_mutex);
    return m_client;
}

void CServerListenerThread::dropClient(const std::shared_ptr<ClientConnection>& client) {
    std::lock_guard lock(m_mutex);
    // The sender may hold a connection that has since been replaced; comparing pointers keeps its
    // failure from ending the new client.
    if (!client || client != m_client)
        return;
    // m_client stays set here; Run clears it after Serve returns.
    m_connected = false;
    plat::net::Shutdown(client->socket);
}

void CServerListenerThread::Run() {
    try {
        for (;;) {
            const int socket = plat::net::Accept(m_listening);
            if (socket == plat::net::kInvalidSocket)
                return;
            auto connection = std::make_shared<ClientConnection>(socket);
            {
                std::lock_guard lock(m_mutex);
                // Returning here drops the only reference to the new connection, which closes its
                // socket.
                if (m_stopping)
                    return;
                m_client = connection;
                m_connected = true;
            }
            Serve(*connection);
            std::lock_guard lock(m_mutex);
            m_connected = false;
            if (m_client == connection)
                m_client.reset();
        }
    } catch (...) {
        // Out of memory for a buffer: the server stops listening; the game goes on.
        m_connected = false;
    }
}

void CServerListenerThread::Serve(const ClientConnection& client) {
    ReadFrames(
        [&](void* buffer, std::size_t size) { return plat::net::ReceiveExact(client.socket, buffer, size); },
        [this] { return m_connected.load(); }, m_bufferSize, m_buffer,
        [this](const char* body, std::size_t length) {
            // Only the type text is read on this thread. The body is queued raw because decoding
            // takes values from the pool, which belongs to the main thread.
            if (std::optional<std::uint16_t> type = ReadMessageType(body, length))
                m_server.pushMessage(*type, body, length);
            else
                m_server.countDropped(CServer::DROPPED_MALFORMED);
        });
}

} // namespace server
