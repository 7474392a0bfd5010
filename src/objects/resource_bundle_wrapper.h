#pragma once
// The scripts' message bundle: a file of keyed texts of their own, fetched with parameters.
#include "core/core.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

class CResourceBundleWrapper : public scripts::CScriptObject {
public:
    enum MethodId { M_GETMESSAGE = 2200001, M_GETMESSAGEDIRECT };

    // Loads the message file; its errors pass out and no object is made.
    explicit CResourceBundleWrapper(const std::string& fileName);
    ~CResourceBundleWrapper() override;

    const char* GetClassName() const override { return "game::CResourceBundleWrapper"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

private:
    std::unique_ptr<CResourceBundle> m_bundle;
    // As many as the bundle's largest parameter count; only those a call fills are shown.
    std::vector<std::string> m_slots;
};

} // namespace game
