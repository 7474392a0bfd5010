#pragma once
// A client of the engine's message server, written from the wire format: every message is a
// 3-byte header (the body's length, 24 bits little-endian) and a body of 0-ended texts: the
// message type in decimal, then per entry the key, one type byte (0 int, 1 float, 2 string,
// 3 bool, 4 object, 5 list, 6 null) and, except for null, the value text.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace test {

struct WireEntry {
    std::string key;
    int type = 0;
    std::string text;
};

struct WireMessage {
    int type = -1;
    std::vector<WireEntry> entries; // in wire order
    // The entry's value text, or "<missing>".
    std::string operator[](const std::string& key) const {
        for (const WireEntry& e : entries)
            if (e.key == key)
                return e.text;
        return "<missing>";
    }
    bool has(const std::string& key) const {
        for (const WireEntry& e : entries)
            if (e.key == key)
                return true;
        return false;
    }
};

inline std::string WireBody(std::uint16_t type, const std::vector<WireEntry>& entries) {
    std::string body = std::to_string(type);
    body.push_back('\0');
    for (const WireEntry& e : entries) {
        body += e.key;
        body.push_back('\0');
        body.push_back(static_cast<char>(e.type));
        if (e.type != 6) {
            body += e.text;
            body.push_back('\0');
        }
    }
    return body;
}

inline std::string WireHeader(std::size_t length) {
    std::string h(3, '\0');
    h[0] = static_cast<char>(length & 0xff);
    h[1] = static_cast<char>((length >> 8) & 0xff);
    h[2] = static_cast<char>((length >> 16) & 0xff);
    return h;
}

// Splits a body; false when it is not well formed.
inline bool ParseWireBody(const std::string& body, WireMessage& message) {
    std::size_t at = body.find('\0');
    if (at == std::string::npos)
        return false;
    message.type = std::stoi(body.substr(0, at));
    message.entries.clear();
    ++at;
    while (at < body.size()) {
        const std::size_t keyEnd = body.find('\0', at);
        if (keyEnd == std::string::npos || keyEnd + 1 >= body.size())
            return false;
        WireEntry e;
        e.key = body.substr(at, keyEnd - at);
        e.type = static_cast<unsigned char>(body[keyEnd + 1]);
        at = keyEnd + 2;
        if (e.type != 6) {
            const std::size_t textEnd = body.find('\0', at);
            if (textEnd == std::string::npos)
                return false;
            e.text = body.substr(at, textEnd - at);
            at = textEnd + 1;
        }
        message.entries.push_back(e);
    }
    return true;
}

// A loopback port that nothing listens on right now.
inline std::uint16_t FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(s);
    return ntohs(a.sin_port);
}

class MessageClient {
public:
    MessageClient() = default;
    ~MessageClient() { Close(); }
    MessageClient(const MessageClient&) = delete;
    MessageClient& operator=(const MessageClient&) = delete;

    bool Connect(std::uint16_t port) {
        Close();
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            Close();
            return false;
        }
        return true;
    }
    void Close() {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }
    bool IsOpen() const { return m_socket >= 0; }
    // Tries to connect until the time is up (the server may still be starting).
    bool ConnectWithin(std::uint16_t port, int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Connect(port)) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            ::usleep(10000);
        }
        return true;
    }

    bool SendRaw(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool SendBody(const std::string& body) { return SendRaw(WireHeader(body.size()) + body); }
    bool Send(std::uint16_t type, const std::vector<WireEntry>& entries) {
        return SendBody(WireBody(type, entries));
    }

    // The next message's body; false when none came within the time or the connection ended.
    bool ReadBody(std::string& body, int timeoutMs = 10000) {
        std::string header;
        if (!ReadExact(header, 3, timeoutMs))
            return false;
        const std::size_t length = static_cast<unsigned char>(header[0]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(header[1])) << 8 |
                                   static_cast<std::size_t>(static_cast<unsigned char>(header[2])) << 16;
        return ReadExact(body, length, timeoutMs);
    }
    bool Read(WireMessage& message, int timeoutMs = 10000) {
        std::string body;
        return ReadBody(body, timeoutMs) && ParseWireBody(body, message);
    }
    // Whether the server closed the connection (reads what arrives meanwhile and drops it).
    bool WaitClosed(int timeoutMs = 10000) {
        std::string rest;
        for (;;) {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
    }

private:
    bool ReadExact(std::string& out, std::size_t size, int timeoutMs) {
        out.assign(size, '\0');
        std::size_t done = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t n = ::recv(m_socket, out.data() + done, size - done, 0);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_socket = -1;
};

} // namespace test
