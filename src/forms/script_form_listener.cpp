/*
 * Carries widget events to script commands found by name, plays click sounds, and owns the
 * listeners that do so. Registering files a listener under a name and creates the registry on
 * first use. Unregistering moves listeners to a waiting list, which is emptied at once or, if a
 * callback flush is running, by the hook that runs after it. The registry deletes itself once it
 * holds nothing.
 */
#include "forms/script_form_listener.h"

#include "forms/form.h"
#include "forms/form_callback_delayer.h"
#include "forms/script_form_base.h"
#include "renderer/graphic.h"
#include "scripts/scripts.h"

#include <algorithm>
#include <vector>

namespace game {

// Null until a maker is installed. It is not owned here: the protected destructor forbids deleting
// it through this pointer.
CClickSoundMaker* g_clickSoundMaker = nullptr;

void CScriptFormListener::CallCommand(const std::string& name, graphic::CFormObjectBase* sender) {
    if (name.empty())
        return;
    // The command is looked up by name at every event, so the listener keeps no pointer to it.
    scripts::CCommandInterface* command = scripts::g_commandRepository->findCommand(name);
    scripts::ValueListHolder args;
    args.values.push_back(scripts::g_valuePool->newString(sender ? sender->GetName() : std::string()));
    scripts::ValueHolder result(command->call(&args.values));
}

// Builds its own argument list instead of using CallCommand, as the script function gets four
// values in this order: phase, x, y and a wrapper of the dragged control.
void CScriptFormListener::OnDrag(int phase, float x, float y, graphic::CFormObjectControlable* control) {
    if (m_drag.empty())
        return;
    scripts::CScriptObject* wrapper = WrapFormObject(control);
    scripts::ValueListHolder args;
    args.values.push_back(scripts::g_valuePool->newInt(phase));
    args.values.push_back(scripts::g_valuePool->newFloat(x));
    args.values.push_back(scripts::g_valuePool->newFloat(y));
    args.values.push_back(scripts::g_valuePool->newObject(wrapper));
    scripts::CCommandInterface* command = scripts::g_commandRepository->findCommand(m_drag);
    scripts::ValueHolder result(command->call(&args.values));
}

void CScriptFormSoundPlayingListener::SetClickSound(const std::string& name) {
    if (!g_clickSoundMaker)
        return;
    // The old sound goes first, so an empty name or a null answer from the maker leaves the button
    // silent.
    m_clickSound.reset();
    if (name.empty())
        return;
    m_clickSound = g_clickSoundMaker->MakeClickSound(name);
}

void CScriptFormSoundPlayingListener::OnClickSound(graphic::CFormObjectBase*) {
    if (m_clickSound)
        m_clickSound->Play();
}

namespace {

// The registry and the listeners it took out while a flush was running.
struct FormListenerRegistry {
    CTextHashMap<std::vector<graphic::CFormCallbackObject*>> entries;
    // Out of entries but not yet deleted; still counted by CountFormListeners.
    std::vector<graphic::CFormCallbackObject*> waiting;
};

FormListenerRegistry* g_formListenerRegistry = nullptr;

// Visits the widget and all its descendants, since any controlable among them may hold the
// listener.
void ForgetIn(graphic::CFormObjectBase* widget, const graphic::CFormCallbackObject* listener) {
    if (auto* c = dynamic_cast<graphic::CFormObjectControlable*>(widget))
        c->ForgetListener(listener);
    for (graphic::CFormObjectBase* child : widget->GetChildren())
        ForgetIn(child, listener);
}

// The pointer is removed from live forms, deferred forms and the callback queue before the delete;
// otherwise one of them could call a dead listener.
void DeleteListener(graphic::CFormCallbackObject* listener) {
    if (graphic::g_graphic) {
        for (graphic::CForm* form : graphic::g_graphic->GetForms())
            ForgetIn(form, listener);
        for (graphic::CForm* form : graphic::g_graphic->GetDeferredForms())
            ForgetIn(form, listener);
    }
    graphic::CFormCallbackDelayer::RemoveListener(listener);
    delete listener;
}

void DeleteWaitingListeners() {
    if (!g_formListenerRegistry || graphic::CFormCallbackDelayer::IsFlushing())
        return;
    std::vector<graphic::CFormCallbackObject*> waiting;
    // Swapped out first, so the loop is not disturbed if a deletion puts more listeners on the
    // waiting list.
    waiting.swap(g_formListenerRegistry->waiting);
    for (graphic::CFormCallbackObject* l : waiting)
        DeleteListener(l);
    // The hook is removed together with the registry. Callers must not touch the registry after
    // this function.
    if (g_formListenerRegistry->entries.empty() && g_formListenerRegistry->waiting.empty()) {
        delete g_formListenerRegistry;
        g_formListenerRegistry = nullptr;
        graphic::CFormCallbackDelayer::SetAfterFlushHook(nullptr);
    }
}

void Retire(std::vector<graphic::CFormCallbackObject*>& listeners) {
    // Taken out of the registry at once (so nothing is filed twice), deleted once no flush runs.
    for (graphic::CFormCallbackObject* l : listeners)
        g_formListenerRegistry->waiting.push_back(l);
    listeners.clear();
}

} // namespace

void RegisterFormListener(const std::string& name, graphic::CFormCallbackObject* listener) {
    if (!listener)
        return;
    if (!g_formListenerRegistry) {
        g_formListenerRegistry = new FormListenerRegistry();
        graphic::CFormCallbackDelayer::SetAfterFlushHook(DeleteWaitingListeners);
    }
    auto& list = g_formListenerRegistry->entries[name];
    // Catches a repeat under the same name only. A listener must not be filed under two names, as
    // both lists would hand it over for deletion.
    if (std::find(list.begin(), list.end(), listener) == list.end())
        list.push_back(listener);
}

void UnregisterFormListeners(const std::string& name) {
    if (!g_formListenerRegistry)
        return;
    auto it = g_formListenerRegistry->entries.find(name);
    if (it == g_formListenerRegistry->entries.end())
        return;
    // The entry is emptied and erased before the deletion step, which can then find the registry
    // empty and free it.
    Retire(it->second);
    g_formListenerRegistry->entries.erase(it);
    DeleteWaitingListeners();
}

void ClearFormListeners() {
    if (!g_formListenerRegistry)
        return;
    for (auto& [name, list] : g_formListenerRegistry->entries)
        Retire(list);
    g_formListenerRegistry->entries.clear();
    DeleteWaitingListeners();
}

std::size_t CountFormListeners() {
    if (!g_formListenerRegistry)
        return 0;
    // Two names with 2 and 1 listeners and one waiting give 4.
    std::size_t n = g_formListenerRegistry->waiting.size();
    for (const auto& [name, list] : g_formListenerRegistry->entries)
        n += list.size();
    return n;
}

} // namespace game
