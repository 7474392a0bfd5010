/*
 * Loads the configuration into a sorted map of text, answers and changes settings there, and
 * writes the whole map back from the destructor. The constructor picks the main or the safe file
 * and hands each line to parseLine. Getters go through findOrThrow and setters through
 * findOrInsert, which both lower-case the key, and numbers are converted on each call because the
 * map holds only text. g_fileSystem and g_console must outlive the object, since its destructor
 * saves through them.
 */
#include "core/file_config.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/parser.h"
#include "core/replacing_file.h"
#include "core/resource_bundle.h"
#include "core/string_helpers.h"
#include "platform/os/message_box.h"

#include <climits>

namespace config {

namespace {

const char kSpaces[] = " \t\r\n\v\f";

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(kSpaces);
    return text.substr(first, last - first + 1);
}

// Without a resource bundle the text is built from the key itself, so an error can still be shown
// before the bundle exists.
std::string BundleText(const char* key) {
    return g_resourceBundle ? g_resourceBundle->GetMessage(key) : std::string(key) + " key wasn't found";
}

void ReportError(const char* key) {
    std::string text = BundleText(key);
    g_console->Print(text, true, true);
    plat::os::ShowMessageBox("Error", text, plat::os::MessageBoxIcon::Error);
}

// Sign and digits after leading white space; the magnitude saturates at limit.
bool ParseNumber(const std::string& text, std::uint64_t limit, std::uint64_t& magnitude) {
    std::size_t i = text.find_first_not_of(kSpaces);
    bool negative = false;
    magnitude = 0;
    if (i == std::string::npos)
        return false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Clamping in each round keeps the next multiplication by ten well inside 64 bits however
        // many digits follow. The value limit + 1 still tells "too large" apart from "exactly at
        // the limit".
        if (magnitude > limit)
            magnitude = limit + 1;
    }
    return negative;
}

} // namespace

std::uint32_t CFileConfig::ToUInt(const std::string& text) {
    std::uint64_t magnitude = 0;
    bool negative = ParseNumber(text, 0xFFFFFFFFULL, magnitude);
    if (magnitude > 0xFFFFFFFFULL)
        return 0xFFFFFFFFu;
    std::uint32_t value = static_cast<std::uint32_t>(magnitude);
    // A minus sign wraps modulo 2^32, so "-1" gives 4294967295. Text without digits leaves the
    // magnitude at 0 and gives 0.
    return negative ? 0u - value : value;
}

int CFileConfig::ToInt(const std::string& text) {
    std::uint64_t magnitude = 0;
    // The limit is the magnitude of INT_MIN, which a positive int cannot hold; that is why the
    // negative end is returned as a constant and not by negation.
    bool negative = ParseNumber(text, 0x80000000ULL, magnitude);
    // Digits beyond the 32-bit range stay at its ends.
    if (negative)
        return magnitude >= 0x80000000ULL ? INT_MIN : -static_cast<int>(magnitude);
    return magnitude > 0x7FFFFFFFULL ? INT_MAX : static_cast<int>(magnitude);
}

CFileConfig::CFileConfig(bool safeMode) : m_safeMode(safeMode) {
    std::unique_ptr<CStream> stream;
    if (!m_safeMode) {
        try {
            stream = g_fileSystem->OpenFileForReading(kFileName);
        } catch (const CFileSysException&) {
            m_safeMode = true;
            g_console->Print("Failed loading configuration file qax-qv.ini. Trying safe mode now ...", true,
                             true);
        }
    }
    if (m_safeMode) {
        try {
            stream = g_fileSystem->OpenFileForReading(kSafeFileName);
        } catch (const CFileSysException& e) {
            ReportError("ERROR_SAFE_FAILED");
            // Leaving the constructor by an exception means that ~CFileConfig does not run, so no
            // empty map is saved over the main file.
            throw CFileSysException(e);
        }
    }
    {
        // The inner block ends the parser before the stream it reads through a raw pointer is
        // released.
        CParser parser(stream.get(), kFileName);
        while (!parser.IsEOF())
            parseLine(parser.ReadNonEmptyLine());
    }
    stream.reset();
    // Writes the safe values to the main file at once, so a later normal start has a file to read.
    if (m_safeMode)
        save();
}

CFileConfig::~CFileConfig() {
    save();
}

void CFileConfig::parseLine(const std::string& line) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    // Only the first '=' splits the line, so "Path = a=b" gives the key "path" and the value
    // "a=b".
    std::string key = ToLower(Trim(line.substr(0, equals)));
    // emplace leaves an existing key alone: after "width=800" a later "WIDTH=1024" is ignored.
    m_values.emplace(key, Trim(line.substr(equals + 1)));
}

void CFileConfig::save() {
    // The file is replaced only when all of it was written, so a full disk keeps the old one.
    try {
        std::unique_ptr<CReplacingFile> file = g_fileSystem->CreateReplacing(kFileName);
        for (const auto& [key, value] : m_values) {
            std::string line = FormatText("%s=%s\r\n", key.c_str(), value.c_str());
            file->Write(line.data(), static_cast<std::uint32_t>(line.size()));
        }
        file->Commit();
    } catch (const CFileSysException& e) {
        g_console->Print("Failed to save configuration file qax-qv.ini. Error:" + e.GetMessage(), true, true);
    }
}

std::string& CFileConfig::findOrThrow(const std::string& key) {
    auto it = m_values.find(ToLower(key));
    if (it != m_values.end())
        return it->second;
    // The user sees a message box before the exception leaves, so code that can do without a key
    // should ask hasKey first.
    ReportError("ERROR_INI_DAMAGED");
    throw CNotFoundException("CFileConfig::findOrThrow::" + key + " not found");
}

std::string& CFileConfig::findOrInsert(const std::string& key) {
    // An absent key is created with empty text, which the setters overwrite at once through the
    // reference.
    return m_values[ToLower(key)];
}

std::uint32_t CFileConfig::getUInt(const std::string& key, std::uint32_t& value) {
    // A missing key throws before the assignment, so the caller's variable keeps its old value.
    // The other getters work the same way.
    return value = ToUInt(findOrThrow(key));
}

int CFileConfig::getInt(const std::string& key, int& value) {
    return value = ToInt(findOrThrow(key));
}

long CFileConfig::getInt(const std::string& key, long& value) {
    // The text goes through ToInt, so the result stays in the 32-bit range even where long is
    // wider.
    return value = ToInt(findOrThrow(key));
}

bool CFileConfig::getBool(const std::string& key, bool& value) {
    // Anything but "true" in some mix of case reads as false, "1" and "yes" included.
    return value = ToLower(findOrThrow(key)) == "true";
}

void CFileConfig::getString(const std::string& key, std::string& value) {
    value = findOrThrow(key);
}

void CFileConfig::setUInt(const std::string& key, std::uint32_t value) {
    findOrInsert(key) = FormatText("%lu", static_cast<unsigned long>(value));
}

void CFileConfig::setInt(const std::string& key, int value) {
    findOrInsert(key) = FormatText("%i", value);
}

void CFileConfig::setInt(const std::string& key, long value) {
    findOrInsert(key) = FormatText("%i", static_cast<int>(value));
}

void CFileConfig::setBool(const std::string& key, bool value) {
    findOrInsert(key) = value ? "true" : "false";
}

void CFileConfig::setString(const std::string& key, const std::string& value) {
    findOrInsert(key) = value;
}

bool CFileConfig::hasKey(const std::string& key) {
    return m_values.count(ToLower(key)) != 0;
}

} // namespace config
