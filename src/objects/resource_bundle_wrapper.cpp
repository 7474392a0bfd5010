/*
 * A message is fetched by key after the script's parameters have been turned into text in m_slots.
 * The slots are sized once and reused by each call, and the filled count tells the bundle how many
 * belong to the current one. "getmessagedirect" takes its parameters from the remaining arguments,
 * "getmessage" from a list or a single value.
 */
#include "objects/resource_bundle_wrapper.h"

#include <algorithm>

namespace game {

// The slot count is read from m_bundle, which must therefore be declared first; a negative count
// gives no slots.
CResourceBundleWrapper::CResourceBundleWrapper(const std::string& fileName)
    : m_bundle(std::make_unique<CResourceBundle>(fileName)),
      m_slots(static_cast<std::size_t>(std::max(m_bundle->maxSlotCount, 0))) {}

CResourceBundleWrapper::~CResourceBundleWrapper() = default;

scripts::CValue* CResourceBundleWrapper::invoke(int id, scripts::ValueList* args) {
    if (id != M_GETMESSAGE && id != M_GETMESSAGEDIRECT)
        return CScriptObject::invoke(id, args);
    if (!args || args->empty())
        checkParamCount(1, args, id);
    const std::string key = (*args)[0]->toString();
    std::size_t filled = 0;
    auto fill = [&](const scripts::CValue* value) {
        // Surplus parameters are dropped: with 2 slots and 3 values, the third is ignored.
        if (filled < m_slots.size())
            m_slots[filled++] = value->toString();
    };
    if (id == M_GETMESSAGEDIRECT) {
        for (std::size_t i = 1; i < args->size(); ++i)
            fill((*args)[i]);
    } else if (args->size() > 1) {
        const scripts::CValue* parameters = (*args)[1];
        if (parameters->getType() == scripts::VT_LIST) {
            if (scripts::CListWrapper* list = parameters->toList())
                for (const scripts::CValue* value : *list->values)
                    fill(value);
        } else {
            fill(parameters);
        }
    }
    return scripts::g_valuePool->newString(
        m_bundle->GetMessage(key, static_cast<std::int32_t>(filled), m_slots.data()));
}

void CResourceBundleWrapper::registerMethods() {
    registerMethod("getmessage", M_GETMESSAGE);
    registerMethod("getmessagedirect", M_GETMESSAGEDIRECT);
    CScriptObject::registerMethods();
}

} // namespace game
