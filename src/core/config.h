#pragma once
// The engine's settings, read and written by key with a type. Keys are case-insensitive.
#include <cstdint>
#include <string>

namespace config {

class CConfig {
public:
    virtual ~CConfig() = default;
    // The getters return the value and also store it in the caller's variable. A key that is
    // missing throws CNotFoundException.
    virtual std::uint32_t getUInt(const std::string& key, std::uint32_t& value) = 0;
    virtual int getInt(const std::string& key, int& value) = 0;
    virtual bool getBool(const std::string& key, bool& value) = 0;
    virtual void getString(const std::string& key, std::string& value) = 0;
    virtual long getInt(const std::string& key, long& value) = 0;
    // The setters add a missing key.
    virtual void setUInt(const std::string& key, std::uint32_t value) = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setInt(const std::string& key, long value) = 0;
    virtual bool hasKey(const std::string& key) = 0;
};

// The configuration of the running application pass.
extern CConfig* g_config;

} // namespace config
