#pragma once
// Texts for the user, each under a key, read from a file of "KEY=text" lines. A text may hold
// numbered parameter slots ("{0}", "{1}", ...) that are filled when it is fetched.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/string_helpers.h"

class CResourceBundle {
public:
    // One text: pieces[0], slot 0, pieces[1], ..., slot count - 1, pieces[count].
    struct Message {
        explicit Message(std::int32_t slotCount);
        void SetPiece(std::int32_t i, const std::string& text);
        void SetIndex(std::int32_t i, std::int32_t number);
        std::string Format(std::int32_t argumentCount, const std::string* arguments) const;

        std::vector<std::string> pieces;
        std::vector<std::int32_t> slotNumbers;
        std::int32_t count;
    };

    // Loads the file through the file system; a missing file throws CFileSysException.
    explicit CResourceBundle(const std::string& fileName);
    virtual ~CResourceBundle();
    CResourceBundle(const CResourceBundle&) = delete;
    CResourceBundle& operator=(const CResourceBundle&) = delete;

    // The text for a key with its slots filled; key + " key wasn't found" for an unknown key.
    std::string GetMessage(const std::string& key, std::int32_t argumentCount = 0,
                           const std::string* arguments = nullptr) const;
    std::string GetMessage(const std::string& key, const std::vector<std::string>& arguments) const;

    bool HasKey(const std::string& key) const { return m_messages.count(key) != 0; }

    // The largest slot count of any message line read, duplicates included.
    std::int32_t maxSlotCount = 0;

    // Parses the text of one line into a message.
    static std::unique_ptr<Message> ParseText(const std::string& text);

private:
    // Keys as read: lookup is case-sensitive.
    std::unordered_map<std::string, std::unique_ptr<Message>, CStringHashCompare::Hasher> m_messages;
};

extern CResourceBundle* g_resourceBundle;
