#pragma once
// The root of the engine's exception family and the classes of the core's own areas. Every
// exception is thrown by value and carries its message text; catchers log it unchanged.
#include <string>
#include <utility>

class COurException {
public:
    explicit COurException(std::string message) : m_message(std::move(message)) {}
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_message;
};

// File system, streams, pack archives and the configuration file.
class CFileSysException : public COurException {
public:
    using COurException::COurException;
};

// The pack compressor.
class CCantCompressException : public CFileSysException {
public:
    using CFileSysException::CFileSysException;
};

namespace config {
// A configuration key that the file does not hold.
class CNotFoundException : public COurException {
public:
    using COurException::COurException;
};
} // namespace config
