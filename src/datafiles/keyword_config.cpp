/*
 * Turns configuration text into typed values and back again. The root's blocks, and the nodes
 * under them at every depth, are object loaders: AnalyzeValue types the text after a name, and
 * getHeader and leafLine write it out. Both writers go through QuotedValueText, because a string
 * such as 12 written without quotes would read back as an integer.
 */
#include "datafiles/keyword_config.h"

#include "datafiles/anim_exceptions.h"
#include "datafiles/keyword_text.h"
#include "scripts/scripts.h"

namespace game {

using AnimStruct::CDirectory;
using scripts::CValue;
using scripts::g_valuePool;

// A null value or one that is not a string takes the general written form. The string 12 becomes
// "12" in quotes, while a//b goes out escaped without a second pair of quotes.
std::string QuotedValueText(const CValue* value) {
    if (!value || value->getType() != scripts::VT_STRING)
        return AnimStruct::WrittenValueText(value);
    std::string text = value->toString();
    return AnimStruct::NeedsEscapedForm(text) ? AnimStruct::EscapedString(text) : "\"" + text + "\"";
}

CDirectory* CConfigKeyword::createNew(const std::string& key, const std::string&) {
    auto* node = new CObjectLoaderKeyword();
    node->SetName(key);
    return node;
}

// A node marked m_noSave writes nothing, and its children are dropped with it. A childless root
// becomes a single line.
void CConfigKeyword::save(CStream* stream) {
    if (m_noSave)
        return;
    if (HasChildren()) {
        CDirectory::save(stream);
        return;
    }
    WriteText(stream, getIndent() + AnimStruct::WrittenName(m_name) + " " +
                          AnimStruct::WrittenValueText(m_value) + "\r\n");
}

CDirectory* CObjectLoaderKeyword::createNew(const std::string& key, const std::string&) {
    auto* node = new CObjectLoaderKeyword();
    node->SetName(key);
    return node;
}

std::string CObjectLoaderKeyword::getHeader() {
    std::string header = AnimStruct::WrittenName(m_name);
    if (!m_value)
        return header;
    // An empty string leaves just a blank after the name, which AnalyzeValue reads as an empty
    // string again.
    if (m_value->getType() == scripts::VT_STRING && m_value->toString().empty())
        return header + " ";
    return header + " " + QuotedValueText(m_value);
}

std::string CObjectLoaderKeyword::leafLine() {
    return getIndent() + AnimStruct::WrittenName(m_name) + " " + QuotedValueText(m_value) + "\r\n";
}

// The order of the tests decides the type: quoted and escaped strings come first, then numbers,
// booleans and lists, and whatever is left becomes a plain string.
CValue* CObjectLoaderKeyword::AnalyzeValue(const std::string& raw) {
    std::string text = AnimStruct::TrimText(raw);
    if (text.empty())
        return g_valuePool->newString("");
    if (text[0] == '"') {
        if (text.size() < 2 || text.back() != '"')
            throw AnimStruct::CException("CObjectLoaderKeyword::AnalyzeValue::Expecting \" at the end of " +
                                         text);
        return g_valuePool->newString(text.substr(1, text.size() - 2));
    }
    std::string unescaped;
    if (AnimStruct::UnescapeString(text, unescaped))
        return g_valuePool->newString(std::move(unescaped));
    // Zero is settled here because an integer result of 0 counts below as no integer found.
    if (text == "0" || text == "-0" || text == "+0")
        return g_valuePool->newInt(0);
    std::int32_t integer = scripts::ParseLeadingInt(text);
    float real = static_cast<float>(scripts::ParseLeadingFloat(text));
    // "12" gives the integer 12, while "2.5" gives 2 with a dot present and so becomes the float
    // 2.5.
    if (integer != 0) {
        if (text.find('.') != std::string::npos && real != 0.0f)
            return g_valuePool->newFloat(real);
        return g_valuePool->newInt(integer);
    }
    // Texts such as "0.0" or "-0.00" are float zeros, and "0.5" falls through to the next test.
    std::size_t digits = text[0] == '-' ? 1 : 0;
    if (digits < text.size() && text.find_first_not_of("0.", digits) == std::string::npos)
        return g_valuePool->newFloat(0.0f);
    if (real != 0.0f)
        return g_valuePool->newFloat(real);
    if (text == "true" || text == "false")
        return g_valuePool->newBool(text == "true");
    if (text[0] == '[') {
        scripts::ValueList values = parseList(text);
        return g_valuePool->newList(new scripts::CListWrapper(new scripts::ValueList(std::move(values))));
    }
    return g_valuePool->newString(text);
}

} // namespace game
