/*
 * The constructor reads lines through CParser, joins continued ones, and has ParseText split each
 * text into literal pieces and slot numbers; GetMessage finds the entry and Format weaves the
 * arguments in. Because CParser does the reading, comments and includes work in bundle files too.
 * The global file system must be set before a bundle is built, and the console before a duplicate
 * key turns up.
 */
#include "core/resource_bundle.h"

#include "core/console.h"
#include "core/file_system.h"
#include "core/parser.h"
#include "core/stream.h"

#include <climits>

CResourceBundle* g_resourceBundle = nullptr;

namespace {

const char kNotNumber[] = "Paremtr error (parameter is not number)";

// An empty group passes as well, so "{}" is slot 0. Colons are accepted, but SlotNumber stops at
// the first one: "{1:2}" is slot 1.
bool IsSlotGroup(const std::string& inner) {
    for (char c : inner)
        if (!(c == ':' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The leading digits of a slot group; numbers too large for 32 bits stay at the largest, which
// no argument list reaches.
std::int32_t SlotNumber(const std::string& inner) {
    std::int64_t n = 0;
    for (char c : inner) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
        // Testing after each digit keeps n below 22 billion, well within 64 bits.
        if (n > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<std::int32_t>(n);
}

} // namespace

// There is one more piece than slots: "{0} of {1}" has the pieces "", " of " and "" around slots 0
// and 1.
CResourceBundle::Message::Message(std::int32_t slotCount)
    : pieces(static_cast<std::size_t>(slotCount) + 1), slotNumbers(static_cast<std::size_t>(slotCount)),
      count(slotCount) {}

void CResourceBundle::Message::SetPiece(std::int32_t i, const std::string& text) {
    if (i >= 0 && i <= count)
        pieces[static_cast<std::size_t>(i)] = text;
}

void CResourceBundle::Message::SetIndex(std::int32_t i, std::int32_t number) {
    if (i >= 0 && i < count)
        slotNumbers[static_cast<std::size_t>(i)] = number;
}

std::string CResourceBundle::Message::Format(std::int32_t argumentCount, const std::string* arguments) const {
    std::string out;
    for (std::int32_t i = 0; i < count; ++i) {
        out += pieces[static_cast<std::size_t>(i)];
        std::int32_t n = slotNumbers[static_cast<std::size_t>(i)];
        // A slot number must be below both the argument count and the slot count. The text "{1}"
        // has a single slot, so one argument gives the no-parameter text, and two give the index
        // error.
        if (n >= argumentCount || !arguments)
            out += "[NO PARAMETER]";
        else if (n < count)
            out += arguments[n];
        else
            out += "Error in parameter (parameter index is too high)";
    }
    out += pieces[static_cast<std::size_t>(count)];
    return out;
}

std::unique_ptr<CResourceBundle::Message> CResourceBundle::ParseText(const std::string& text) {
    // Starting with one piece and adding one per slot keeps the pieces one ahead, as Message
    // expects.
    std::vector<std::string> pieces(1);
    std::vector<std::int32_t> slots;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\\') {
            // A backslash before n gives a line feed; before another character it gives that
            // character, so "\{" is a literal brace. A lone backslash at the end is dropped.
            if (i + 1 < text.size())
                pieces.back() += text[i + 1] == 'n' ? '\n' : text[i + 1];
            i += 2;
        } else if (c == '{') {
            std::size_t close = text.find('}', i + 1);
            if (close == std::string::npos) {
                // An unclosed brace counts as slot 0, and the text after it is read on normally:
                // "a{b" gives the pieces "a" and "b".
                slots.push_back(0);
                pieces.emplace_back();
                i += 1;
                continue;
            }
            std::string inner = text.substr(i + 1, close - i - 1);
            if (IsSlotGroup(inner)) {
                slots.push_back(SlotNumber(inner));
                pieces.emplace_back();
            } else {
                // The error text replaces the whole group inside the current piece, and no slot is
                // added.
                pieces.back() += kNotNumber;
            }
            i = close + 1;
        } else {
            pieces.back() += c;
            ++i;
        }
    }
    auto message = std::make_unique<Message>(static_cast<std::int32_t>(slots.size()));
    for (std::size_t k = 0; k < pieces.size(); ++k)
        message->SetPiece(static_cast<std::int32_t>(k), pieces[k]);
    for (std::size_t k = 0; k < slots.size(); ++k)
        message->SetIndex(static_cast<std::int32_t>(k), slots[k]);
    return message;
}

CResourceBundle::CResourceBundle(const std::string& fileName) {
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFile(fileName, 1);
    CParser parser(stream.get(), fileName);
    while (!parser.IsEOF()) {
        std::string line = parser.ReadLine();
        // Only the first equals sign separates: "A=b=c" has the key "A" and the text "b=c". Lines
        // without one are skipped.
        std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        std::string text = line.substr(equals + 1);
        // The test comes before escapes are read: a doubled backslash continues as well.
        while (!text.empty() && text.back() == '\\' && !parser.IsEOF()) {
            // The backslash goes and the next line is appended directly: "ab\" followed by "cd"
            // gives "abcd". The joined text is tested again, so several lines can be chained.
            text.pop_back();
            text += parser.ReadLine();
        }
        std::unique_ptr<Message> message = ParseText(text);
        if (message->count > maxSlotCount)
            maxSlotCount = message->count;
        // Only trailing spaces are cut, so "KEY =text" is found as "KEY"; leading spaces stay part
        // of the key.
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        // The first text read for a key wins.
        if (m_messages.count(key)) {
            g_console->Print("Duplicate resource bundle key " + key, false, true);
            continue;
        }
        m_messages.emplace(key, std::move(message));
    }
}

CResourceBundle::~CResourceBundle() = default;

std::string CResourceBundle::GetMessage(const std::string& key, std::int32_t argumentCount,
                                        const std::string* arguments) const {
    auto it = m_messages.find(key);
    if (it == m_messages.end())
        return key + " key wasn't found";
    return it->second->Format(argumentCount, arguments);
}

std::string CResourceBundle::GetMessage(const std::string& key,
                                        const std::vector<std::string>& arguments) const {
    // For an empty vector the count is 0, so Format fills each slot with its placeholder and never
    // reads the pointer.
    return GetMessage(key, static_cast<std::int32_t>(arguments.size()), arguments.data());
}
