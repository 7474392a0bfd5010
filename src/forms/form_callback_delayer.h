#pragma once
// The queue of form callbacks. Widgets never call their listeners from inside an input handler:
// they queue the call here, and the queue runs after every event dispatch and once per frame.
#include "forms/form_callback_object.h"

#include <cstdint>
#include <deque>

namespace graphic {

struct FormCallbackRecord {
    std::int32_t kind = 0;
    CFormCallbackObject* listener = nullptr;
    CFormObjectBase* sender = nullptr;
};

class CFormCallbackDelayer {
public:
    virtual ~CFormCallbackDelayer() = default;

    static void Enqueue(std::int32_t kind, CFormCallbackObject* listener, CFormObjectBase* sender);
    static void Flush();
    static void RemoveTarget(CFormCallbackObject* listener, CFormObjectBase* sender);
    static void DestroyInstance();
    // Drops every queued record of a listener that is being deleted.
    static void RemoveListener(const CFormCallbackObject* listener);
    static bool IsFlushing() { return s_instance && s_instance->m_busy; }
    // Run when the outermost flush ends (the script listener registry deletes the listeners it
    // kept back meanwhile).
    using AfterFlushHook = void (*)();
    static void SetAfterFlushHook(AfterFlushHook hook) { s_afterFlush = hook; }

    static CFormCallbackDelayer* GetInstance() { return s_instance; }
    std::size_t GetQueueLength() const { return m_queue.size(); }

private:
    std::deque<FormCallbackRecord> m_queue;
    bool m_busy = false;
    static CFormCallbackDelayer* s_instance;
    static AfterFlushHook s_afterFlush;
};

} // namespace graphic
