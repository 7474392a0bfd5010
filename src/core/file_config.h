#pragma once
// The configuration held in "qax-qv.ini": read whole at start-up, answered from memory, and
// written back when the object is deleted. "qax-safe.ini" stands in when the main file cannot
// be read or safe mode is asked for.
#include "core/config.h"

#include <map>
#include <string>

namespace config {

class CFileConfig : public CConfig {
public:
    static constexpr const char* kFileName = "qax-qv.ini";
    static constexpr const char* kSafeFileName = "qax-safe.ini";

    explicit CFileConfig(bool safeMode);
    ~CFileConfig() override;
    CFileConfig(const CFileConfig&) = delete;
    CFileConfig& operator=(const CFileConfig&) = delete;

    std::uint32_t getUInt(const std::string& key, std::uint32_t& value) override;
    int getInt(const std::string& key, int& value) override;
    bool getBool(const std::string& key, bool& value) override;
    void getString(const std::string& key, std::string& value) override;
    long getInt(const std::string& key, long& value) override;
    void setUInt(const std::string& key, std::uint32_t value) override;
    void setInt(const std::string& key, int value) override;
    void setBool(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setInt(const std::string& key, long value) override;
    bool hasKey(const std::string& key) override;

    // Whether the safe file was read (asked for, or the main file was missing).
    bool IsSafeMode() const { return m_safeMode; }
    const std::map<std::string, std::string>& GetValues() const { return m_values; }

    // Writes the map to "qax-qv.ini" through a temporary file renamed over it, so a failed
    // write leaves the old file whole. Failures are logged, never thrown.
    void save();

    // The number conversions of the getters.
    static std::uint32_t ToUInt(const std::string& text);
    static int ToInt(const std::string& text);

private:
    void parseLine(const std::string& line);
    std::string& findOrThrow(const std::string& key);
    std::string& findOrInsert(const std::string& key);

    std::map<std::string, std::string> m_values; // lower-cased keys, in byte order
    bool m_safeMode;
};

} // namespace config
