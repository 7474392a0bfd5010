/*
 * Lets scripts create and destroy forms and start or stop a drag, by unwrapping script objects to
 * the widgets behind them. An object of the wrong script class gives false, whereas a wrapper
 * whose widget is gone raises the form-destroyed error.
 */
#include "forms/drag_manager.h"
#include "forms/form.h"
#include "forms/forms.h"
#include "forms/script_form_controlable.h"
#include "renderer/graphic.h"

namespace game {

scripts::CScriptObject* CreateScriptForm(const std::string& name, const std::string& corner,
                                         const std::string& edge, const std::string& back, float x, float y,
                                         float width, float height) {
    if (!graphic::g_graphic)
        return nullptr;
    // Forms made by scripts start out non-modal.
    graphic::CForm* form =
        graphic::g_graphic->CreateForm(name, corner, edge, back, x, y, width, height, false);
    return form ? new CScriptForm(form) : nullptr;
}

bool DestroyScriptForm(scripts::CScriptObject* object) {
    auto* form = dynamic_cast<CScriptForm*>(object);
    if (!form)
        return false;
    form->Destroy();
    return true;
}

bool StartDrag(scripts::CScriptObject* object) {
    auto* wrapper = dynamic_cast<CScriptFormControlable*>(object);
    if (!wrapper)
        return false;
    auto* widget = static_cast<graphic::CFormObjectControlable*>(wrapper->GetWidget());
    // This call must not return, because the widget is used below.
    if (!widget)
        ThrowFormDestroyed();
    graphic::CDragManager* drag = graphic::CDragManager::Get();
    if (!drag)
        return false;
    // A drag already under way is ended before the new one begins, with true where StopDragging
    // passes false.
    if (graphic::CFormObjectControlable* dragged = drag->GetDraggedControl())
        dragged->EndDrag(true);
    return widget->BeginDrag();
}

void StopDragging() {
    if (graphic::CDragManager* drag = graphic::CDragManager::Get())
        if (graphic::CFormObjectControlable* dragged = drag->GetDraggedControl())
            dragged->EndDrag(false);
}

} // namespace game
