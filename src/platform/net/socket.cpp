/*
 * Wraps blocking IPv4 stream sockets as plain descriptors, converting between host and network
 * byte order so that callers see host order alone. A server calls CreateStreamSocket, Bind and
 * Listen, then Accept once per connection, and moves whole messages with ReceiveExact and SendAll.
 * No state is kept here; when a system call fails, errno holds the reason.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::net {

// Read this straight after the failure, since a later call on the thread may overwrite errno.
int LastError() {
    return errno;
}

bool ParseAddress(const std::string& text, std::uint32_t& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

std::string AddressText(std::uint32_t address) {
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

int CreateStreamSocket() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : s;
}

bool Bind(int socket, std::uint32_t address, std::uint16_t port) {
    const int on = 1;
    // The option must be set before bind to affect it. With port 0 the kernel picks a free port,
    // which BoundAddress then reports.
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(int socket, int backlog) {
    return ::listen(socket, backlog) == 0;
}

bool BoundAddress(int socket, std::uint32_t& address, std::uint16_t& port) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET)
        return false;
    address = ntohl(a.sin_addr.s_addr);
    port = ntohs(a.sin_port);
    return true;
}

int Accept(int listening) {
    for (;;) {
        const int s = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0)
            return s;
        // A connection that was reset while waiting in the backlog is no reason to stop.
        if (errno != EINTR && errno != ECONNABORTED)
            return kInvalidSocket;
    }
}

bool ReceiveExact(int socket, void* buffer, std::size_t size) {
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        // recv may hand over less than asked: 10 bytes can arrive as 4 and then 6. A size of 0
        // succeeds without touching the socket.
        const ssize_t n = ::recv(socket, at, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendAll(int socket, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(socket, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Shutdown(int socket) {
    if (socket != kInvalidSocket)
        ::shutdown(socket, SHUT_RDWR);
}

// Shut the socket down and let its threads finish before closing, as the freed number can be given
// to the next descriptor opened.
void Close(int socket) {
    if (socket != kInvalidSocket)
        ::close(socket);
}

} // namespace plat::net
