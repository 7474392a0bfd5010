#pragma once
// The language's built-in functions: arithmetic, random numbers, conversions, text and lists.
#include "scripts/command.h"

namespace scripts {

class CInternalCommandWrapper : public CCommandWrapper {
public:
    const char* GetClassName() const override { return "scripts::CCommandWrapper"; }
    void registerCommands() override;
    CValue* execute(int id, ValueList* args) override;
};

} // namespace scripts
