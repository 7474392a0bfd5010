#pragma once
// The per-frame calls: script frame calls and native callbacks, run once per idle step (and per
// "onFrame"). Starts, stops, additions and removals asked for during a run apply after it.
namespace game {

class CFrameCall;

// An engine object called once per frame while it is added. The registry never owns it: it
// removes itself before it goes.
class CFrameCallBack {
public:
    virtual void OnFrame() = 0;

protected:
    ~CFrameCallBack() = default;
};

// Adding an active callback again keeps it active once; a removal followed by an addition
// before the changes apply leaves it active.
void AddFrameCallBack(CFrameCallBack* callback);
void RemoveFrameCallBack(CFrameCallBack* callback);

// One run: every active script frame call, then every active native callback, then the changes
// asked for meanwhile. A script error leaves at once and keeps the changes for the next run.
void RunFrameCalls();
// At shutdown: lets go of every frame call the registry holds.
void DestroyFrameCalls();

// What "onFrame" runs after the frame calls, as the idle step does: the audio's notification
// handling, which the audio installs (it stands above the game services). None by default.
using AfterFrameCallsHook = void (*)();
void SetAfterFrameCallsHook(AfterFrameCallsHook hook);
void RunAfterFrameCallsHook();

// The requests of CFrameCall.
void StartFrameCall(CFrameCall* call);
void StopFrameCall(CFrameCall* call);
void ForgetFrameCall(CFrameCall* call);

// For tests: how often a call is active, and whether the registry holds it.
int ActiveFrameCallCount(const CFrameCall* call);
bool IsFrameCallHeld(const CFrameCall* call);

} // namespace game
