#pragma once
// The script object of a frame call: a command run once per frame while the call is started.
#include "services/command_call_object.h"

#include <string>

namespace game {

class CFrameCall : public CCommandCallObject {
public:
    enum MethodId { METHOD_START = 300001, METHOD_STOP = 300002 };

    // Resolves the command at once; a name that is no command fails here.
    explicit CFrameCall(const std::string& commandName);
    ~CFrameCall() override;
    const char* GetClassName() const override { return "game::CFrameCall"; }

    void Start() override;
    void Stop() override;
};

} // namespace game
