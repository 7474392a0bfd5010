/*
 * Keeps settings as text in memory so that tests can run code that expects a configuration without
 * a file behind it. The setters turn typed values into strings and the getters parse those strings
 * again on each call, so both sides meet in one public map. Code that fills the map directly has
 * to lower-case its keys, or the lookups miss them. Installing saves the global pointer and
 * destruction puts it back, so objects installed one over another must be destroyed in reverse
 * order.
 */
#pragma once
// A configuration held in a map (keys lower-cased), with the getters' conversions; a missing key
// throws config::CNotFoundException. Install() makes it the running configuration until the
// object goes.
#include "core/config.h"
#include "core/exceptions.h"
#include "core/string_helpers.h"

#include <map>
#include <string>

class MemoryConfig : public config::CConfig {
public:
    MemoryConfig() = default;
    MemoryConfig(std::initializer_list<std::pair<const std::string, std::string>> entries) {
        for (const auto& [key, value] : entries)
            values[ToLower(key)] = value;
    }
    ~MemoryConfig() override {
        // The pointer is put back only while this object is still the current one; a configuration
        // installed later stays in place.
        if (m_installed && config::g_config == this)
            config::g_config = m_previous;
    }
    MemoryConfig(const MemoryConfig&) = delete;
    MemoryConfig& operator=(const MemoryConfig&) = delete;

    void Install() {
        m_previous = config::g_config;
        config::g_config = this;
        m_installed = true;
    }

    std::map<std::string, std::string> values;

    std::string& Find(const std::string& key) {
        auto it = values.find(ToLower(key));
        if (it == values.end())
            throw config::CNotFoundException("missing " + key);
        return it->second;
    }
    std::uint32_t getUInt(const std::string& k, std::uint32_t& v) override {
        // The parse comes before the assignment, so a missing key or text that is no number throws
        // and leaves the caller's variable as it was.
        return v = static_cast<std::uint32_t>(std::stoul(Find(k)));
    }
    int getInt(const std::string& k, int& v) override { return v = std::stoi(Find(k)); }
    // Any text other than "true", in whatever case, reads as false: "TRUE" is true, "1" is false.
    bool getBool(const std::string& k, bool& v) override { return v = ToLower(Find(k)) == "true"; }
    void getString(const std::string& k, std::string& v) override { v = Find(k); }
    long getInt(const std::string& k, long& v) override { return v = std::stol(Find(k)); }
    void setUInt(const std::string& k, std::uint32_t v) override { values[ToLower(k)] = std::to_string(v); }
    void setInt(const std::string& k, int v) override { values[ToLower(k)] = std::to_string(v); }
    void setBool(const std::string& k, bool v) override { values[ToLower(k)] = v ? "true" : "false"; }
    void setString(const std::string& k, const std::string& v) override { values[ToLower(k)] = v; }
    void setInt(const std::string& k, long v) override { values[ToLower(k)] = std::to_string(v); }
    bool hasKey(const std::string& k) override { return values.count(ToLower(k)) != 0; }

private:
    config::CConfig* m_previous = nullptr;
    bool m_installed = false;
};
