#pragma once
// IPv4 TCP sockets: one listening socket and the connections it accepts. Calls block; a blocked
// accept or receive ends when another thread shuts the socket down.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::net {

constexpr int kInvalidSocket = -1;

// The error number of the last failed call on this thread.
int LastError();

// A dotted IPv4 address ("127.0.0.1"); false when the text is not one. The result is in host
// byte order.
bool ParseAddress(const std::string& text, std::uint32_t& address);
std::string AddressText(std::uint32_t address);
constexpr std::uint32_t kLoopback = 0x7f000001u;

// A TCP socket, or kInvalidSocket.
int CreateStreamSocket();
// Binds to the address and port, reusing a port that an earlier run left in its wait state.
bool Bind(int socket, std::uint32_t address, std::uint16_t port);
bool Listen(int socket, int backlog);
// The address and port a socket is bound to.
bool BoundAddress(int socket, std::uint32_t& address, std::uint16_t& port);
// The next connection, or kInvalidSocket when the listening socket failed or was shut down.
int Accept(int listening);

// Receives exactly `size` bytes; false when the peer closed the connection or the call failed.
bool ReceiveExact(int socket, void* buffer, std::size_t size);
// Sends all bytes; false when a call failed or sent nothing. A closed peer never raises SIGPIPE.
bool SendAll(int socket, const void* data, std::size_t size);

// Ends both directions, which wakes a thread blocked on the socket; the descriptor stays open.
void Shutdown(int socket);
void Close(int socket);

} // namespace plat::net
