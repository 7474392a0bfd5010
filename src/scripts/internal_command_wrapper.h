#pragma once
// The language's built-in functions: arithmetic, random numbers, conversions, text and lists.
#include "scripts/command.h"

namespace scripts {

class CInternalCommandWrapper : public CCommandWrapper {
public:
    const char* GetClassName() const override { return "scripts::CCommandWrapper"; }
    void registerCommands() override;
    CValue* execute(int id, ValueList* args) override;

    // The built-ins that only map a number to a float (the argument read as a float), by
    // command id; none for the others.
    using NumberFunction = double (*)(double);
    static NumberFunction PureNumberFunction(int id);
};

} // namespace scripts
