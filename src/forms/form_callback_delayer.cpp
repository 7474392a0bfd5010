/*
 * Holds widget notifications back until no input handler is on the stack, then delivers them in
 * arrival order. Enqueue creates the shared queue on first use and appends; Flush pops one record
 * at a time and turns its kind into the matching listener call. Records hold plain pointers, so
 * whoever deletes a listener or a sender must first drop its records through the Remove functions.
 */
#include "forms/form_callback_delayer.h"

#include <algorithm>

namespace graphic {

CFormCallbackDelayer* CFormCallbackDelayer::s_instance = nullptr;
CFormCallbackDelayer::AfterFlushHook CFormCallbackDelayer::s_afterFlush = nullptr;

void CFormCallbackDelayer::Enqueue(std::int32_t kind, CFormCallbackObject* listener,
                                   CFormObjectBase* sender) {
    if (!s_instance)
        s_instance = new CFormCallbackDelayer();
    s_instance->m_queue.push_back(FormCallbackRecord{kind, listener, sender});
}

void CFormCallbackDelayer::Flush() {
    CFormCallbackDelayer* self = s_instance;
    // A flush requested from inside a listener returns at once; the outer loop is still running
    // and picks up whatever was queued.
    if (!self || self->m_busy)
        return;
    self->m_busy = true;
    // Clears the flag on every way out, including a listener that throws. The hook runs after
    // that, so IsFlushing already reads false inside it unless another flush has begun.
    struct ClearBusy {
        CFormCallbackDelayer* d;
        ~ClearBusy() {
            d->m_busy = false;
            if (s_afterFlush)
                s_afterFlush();
        }
    } clear{self};
    while (!self->m_queue.empty()) {
        // The record leaves the queue before its call: the listener may queue more or destroy
        // widgets.
        FormCallbackRecord r = self->m_queue.front();
        self->m_queue.pop_front();
        CFormCallbackObject* l = r.listener;
        if (!l)
            continue;
        switch (r.kind) {
        case FORM_CALLBACK_CLICK:
            l->OnClick(r.sender);
            break;
        case FORM_CALLBACK_DBLCLICK:
            l->OnDblClick(r.sender);
            break;
        case FORM_CALLBACK_KEY:
            l->OnKey(r.sender);
            break;
        case FORM_CALLBACK_SCROLL:
            l->OnScroll(r.sender);
            break;
        case FORM_CALLBACK_CHANGE:
            l->OnChange(r.sender);
            break;
        case FORM_CALLBACK_DEACTIVATE:
            l->OnDeactivate(r.sender);
            break;
        case FORM_CALLBACK_MOUSEOVER:
            l->OnMouseOver(r.sender);
            break;
        case FORM_CALLBACK_MOUSEOUT:
            l->OnMouseOut(r.sender);
            break;
        case FORM_CALLBACK_HOLD:
            l->OnHold(r.sender);
            break;
        case FORM_CALLBACK_CLICKSOUND:
            l->OnClickSound(r.sender);
            break;
        default:
            break; // drag reports are never queued
        }
    }
}

// Both pointers must match: the listener's records from other senders stay queued.
void CFormCallbackDelayer::RemoveTarget(CFormCallbackObject* listener, CFormObjectBase* sender) {
    if (!s_instance)
        return;
    auto& q = s_instance->m_queue;
    q.erase(std::remove_if(
                q.begin(), q.end(),
                [&](const FormCallbackRecord& r) { return r.listener == listener && r.sender == sender; }),
            q.end());
}

void CFormCallbackDelayer::RemoveListener(const CFormCallbackObject* listener) {
    if (!s_instance)
        return;
    auto& q = s_instance->m_queue;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const FormCallbackRecord& r) { return r.listener == listener; }),
            q.end());
}

// Records still waiting are dropped without a call, while the hook stays set. Not to be called
// from a listener, since Flush keeps using the instance after each call. A later Enqueue starts a
// new queue.
void CFormCallbackDelayer::DestroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

} // namespace graphic
