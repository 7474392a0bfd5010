#include "services/frame_calls.h"

#include "scripts/value_pool.h"
#include "services/frame_call.h"
#include "services/script_debugger.h"

#include <algorithm>
#include <set>
#include <vector>

namespace game {

AfterFrameCallsHook g_afterFrameCallsHook = nullptr;

void SetAfterFrameCallsHook(AfterFrameCallsHook hook) {
    g_afterFrameCallsHook = hook;
}

void RunAfterFrameCallsHook() {
    if (g_afterFrameCallsHook)
        g_afterFrameCallsHook();
}

namespace {

struct Registry {
    std::vector<CFrameCall*> active, starts, stops;
    std::set<CFrameCall*> held;
    std::vector<CFrameCallBack*> callbacks, additions, removals;
    bool changed = false;
    int depth = 0; // runs in progress ("onFrame" inside a frame call nests one)
};

Registry& Frames() {
    static Registry registry;
    return registry;
}

template <class T> void RemoveAll(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T> bool Contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Drops the registry's reference; the call goes when nothing else refers to it.
void LetGo(CFrameCall* call) {
    call->release();
    if (!call->isReferenced())
        delete call;
}

void ApplyChanges(Registry& r) {
    for (CFrameCallBack* c : r.removals)
        RemoveAll(r.callbacks, c);
    r.removals.clear();
    r.callbacks.insert(r.callbacks.end(), r.additions.begin(), r.additions.end());
    r.additions.clear();

    std::vector<CFrameCall*> stops;
    stops.swap(r.stops);
    for (CFrameCall* call : stops) {
        RemoveAll(r.active, call);
        RemoveAll(r.starts, call);
        if (r.held.erase(call))
            LetGo(call);
    }
    // A start of a call that is already active leaves it running once per frame.
    for (CFrameCall* call : r.starts)
        if (!Contains(r.active, call))
            r.active.push_back(call);
    r.starts.clear();
    r.changed = false;
}

} // namespace

void AddFrameCallBack(CFrameCallBack* callback) {
    Registry& r = Frames();
    // As for frame calls, an addition of a callback that is active (or about to be) adds no
    // twin: it cancels a pending removal, so the callback stays active and runs once per frame.
    RemoveAll(r.removals, callback);
    if (!Contains(r.callbacks, callback) && !Contains(r.additions, callback))
        r.additions.push_back(callback);
    r.changed = true;
}

void RemoveFrameCallBack(CFrameCallBack* callback) {
    Registry& r = Frames();
    r.removals.push_back(callback);
    RemoveAll(r.additions, callback);
    r.changed = true;
}

void StartFrameCall(CFrameCall* call) {
    Registry& r = Frames();
    r.starts.push_back(call);
    RemoveAll(r.stops, call);
    if (r.held.insert(call).second)
        call->addRef();
    r.changed = true;
}

void StopFrameCall(CFrameCall* call) {
    Registry& r = Frames();
    r.stops.push_back(call);
    RemoveAll(r.starts, call);
    r.changed = true;
}

void ForgetFrameCall(CFrameCall* call) {
    Registry& r = Frames();
    RemoveAll(r.active, call);
    RemoveAll(r.starts, call);
    RemoveAll(r.stops, call);
    r.held.erase(call);
}

void RunFrameCalls() {
    FollowDebuggerClient();
    Registry& r = Frames();
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(r.depth);

    // Changes apply only at the end of the outermost run, so the lists stay as they are while
    // any run walks them; indices, because a nested run may still append to the pending lists.
    for (std::size_t i = 0; i < r.active.size(); ++i) {
        CFrameCall* call = r.active[i];
        if (!r.stops.empty() && Contains(r.stops, call))
            continue;
        scripts::ValueHolder result(call->GetCommand()->call(nullptr));
    }
    for (std::size_t i = 0; i < r.callbacks.size(); ++i) {
        CFrameCallBack* callback = r.callbacks[i];
        if (!r.removals.empty() && Contains(r.removals, callback))
            continue;
        callback->OnFrame();
    }
    if (r.changed && r.depth == 1)
        ApplyChanges(r);
}

void DestroyFrameCalls() {
    Registry& r = Frames();
    // Every held call, also those still waiting for their start or stop, so none is leaked.
    std::vector<CFrameCall*> held(r.held.begin(), r.held.end());
    r.held.clear();
    r.active.clear();
    r.starts.clear();
    r.stops.clear();
    for (CFrameCall* call : held)
        LetGo(call);
}

int ActiveFrameCallCount(const CFrameCall* call) {
    const Registry& r = Frames();
    return static_cast<int>(std::count(r.active.begin(), r.active.end(), call));
}

bool IsFrameCallHeld(const CFrameCall* call) {
    const Registry& r = Frames();
    return r.held.count(const_cast<CFrameCall*>(call)) != 0;
}

} // namespace game
