/*
 * Holds the listening socket, the queues between the listener thread and the main thread, and the
 * pointer to the one server. The listener files raw bodies by type under the mutex; popMessage
 * takes them out under it but decodes and logs after letting it go. Sending bypasses the queues
 * and writes to the client's socket on the calling thread. StartServer publishes the server only
 * once init has succeeded.
 */
#include "services/message_server.h"

#include "platform/net/socket.h"
#include "services/listener_thread.h"
#include "services/message_codec.h"

#include <algorithm>
#include <utility>

namespace server {

CServer* g_server = nullptr;

namespace {

struct ServerSettings {
    // Loopback unless the configuration opens the server to the network.
    std::string address = "127.0.0.1";
};
constexpr config::Setting<ServerSettings> kServerSettings[] = {
    {"ServerAddress", &ServerSettings::address, config::Missing::KeepsDefault},
};

} // namespace

CServer::CServer() = default;

CServer::~CServer() {
    // Goes first because its destructor joins the thread, which accepts on this socket and pushes
    // into the queues of this object.
    m_listener.reset();
    plat::net::Shutdown(m_listening);
    plat::net::Close(m_listening);
}

void CServer::init(int port, int bufferSize) {
    if (bufferSize < 16)
        throw COurException(FormatText("Invalid server buffer size %d", bufferSize));
    m_bufferSize = static_cast<std::size_t>(bufferSize);

    const ServerSettings settings =
        config::g_config ? config::ReadSettings(*config::g_config, kServerSettings) : ServerSettings();
    const std::string& addressText = settings.address;
    std::uint32_t address = 0;
    if (!plat::net::ParseAddress(addressText, address))
        throw COurException("Invalid server address " + addressText);

    m_listening = plat::net::CreateStreamSocket();
    if (m_listening == plat::net::kInvalidSocket)
        throw COurException("Can't create socket.");
    const auto port16 = static_cast<std::uint16_t>(port);
    if (!plat::net::Bind(m_listening, address, port16))
        throw COurException(FormatText("Can't bind to port. Error %d", plat::net::LastError()));
    if (!plat::net::Listen(m_listening, 1))
        throw COurException(FormatText("Can't listen to socket. Error %d", plat::net::LastError()));
    if ((address >> 24) != 127)
        g_console->Printf("Message server open to the network on %s:%u",
                          plat::net::AddressText(address).c_str(), static_cast<unsigned>(port16));

    // Comes last, as the thread accepts on the socket as soon as it runs.
    m_listener = std::make_unique<CServerListenerThread>(*this, m_listening, m_bufferSize);
    m_listener->Create();
}

CMessage* CServer::popMessage(std::uint16_t type) {
    for (;;) {
        std::string body;
        bool found = false;
        unsigned malformed, full;
        {
            std::lock_guard lock(m_mutex);
            // Reading and zeroing the counts in one locked step reports each drop once, even while
            // the listener adds more. This happens for whichever type is asked for.
            malformed = std::exchange(m_droppedMalformed, 0);
            full = std::exchange(m_droppedFull, 0);
            auto it = m_queues.find(type);
            if (it != m_queues.end() && !it->second.empty()) {
                body = std::move(it->second.front());
                it->second.pop_front();
                // Must subtract just what pushMessage added. The size comes from `body`, since the
                // queued string has been moved from and is gone.
                m_queuedBytes -= body.size() + kQueuedBodyOverhead;
                found = true;
            }
        }
        // Printed after the lock is released, so console output does not hold up the listener.
        reportDrops(malformed, full);
        if (!found)
            return nullptr;
        if (CMessage* message = DecodeMessage(body.data(), body.size()))
            return message;
        // A body can have a valid type and still not decode. It is logged at once, and the loop
        // tries the next one of the same type.
        reportDrops(1, 0);
    }
}

void CServer::reportDrops(unsigned malformed, unsigned full) {
    for (unsigned i = 0; i < malformed; ++i)
        g_console->Print("Message server: malformed message dropped", false, true);
    for (unsigned i = 0; i < full; ++i)
        g_console->Print("Message server: queue full, message dropped", false, true);
}

void CServer::send(const CMessage& message) {
    // WriteMessage ends below the capacity it is given, so this cap keeps the length within the
    // header's 24 bits.
    const std::size_t capacity = std::min(m_bufferSize, kLengthLimit);
    // Allocated at the first send and reused by later ones.
    if (m_sendBuffer.empty())
        m_sendBuffer.resize(capacity);
    const std::size_t length = WriteMessage(message, m_sendBuffer.data(), capacity);
    unsigned char header[kHeaderSize];
    WriteHeader(length, header);
    // This reference keeps the socket open through both sends, even if the listener lets the
    // client go meanwhile.
    std::shared_ptr<ClientConnection> client = m_listener ? m_listener->client() : nullptr;
    if (!client || !plat::net::SendAll(client->socket, header, kHeaderSize) ||
        !plat::net::SendAll(client->socket, m_sendBuffer.data(), length)) {
        // With no client at all this call does nothing, as dropClient ignores null, and the
        // exception still follows.
        if (m_listener)
            m_listener->dropClient(client);
        throw COurException("Error while sending.");
    }
}

bool CServer::isConnected() const {
    return m_listener && m_listener->isConnected();
}

bool CServer::boundAddress(std::uint32_t& address, std::uint16_t& port) const {
    return plat::net::BoundAddress(m_listening, address, port);
}

void CServer::pushMessage(std::uint16_t type, const char* body, std::size_t length) {
    std::lock_guard lock(m_mutex);
    const std::size_t cost = length + kQueuedBodyOverhead;
    // The limit covers all types together, so one type nobody takes can crowd out the others. The
    // new body is refused and the queued ones stay. A body of 36 bytes counts as 100; the 64 added
    // to each keeps the queues at no more than 262144 bodies.
    if (m_queuedBytes + cost > kQueueLimit) {
        ++m_droppedFull;
        return;
    }
    m_queues[type].emplace_back(body, length);
    m_queuedBytes += cost;
}

void CServer::countDropped(DropReason reason) {
    std::lock_guard lock(m_mutex);
    ++(reason == DROPPED_MALFORMED ? m_droppedMalformed : m_droppedFull);
}

CServer* StartServer(int port, int bufferSize) {
    if (g_server)
        throw COurException("Server is allready initialized.");
    auto server = std::make_unique<CServer>();
    server->init(port, bufferSize);
    // Until this release the unique_ptr owns the server, so an exception from init deletes it and
    // leaves g_server null.
    g_server = server.release();
    return g_server;
}

CServer* GetServer() {
    if (!g_server)
        throw COurException("Server is not initialized.");
    return g_server;
}

void DestroyServer() {
    delete g_server;
    // Cleared so that StartServer can run again; with no server the whole call does nothing.
    g_server = nullptr;
}

} // namespace server
