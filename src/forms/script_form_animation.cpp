/*
 * Lets scripts create and drive a video widget. Create makes the widget under a parent and returns
 * it wrapped as a script value. registerMethods ties method names to ids, and invoke turns an id
 * into a call on the widget, passing ids outside its own range to CScriptFormControlable.
 */
#include "forms/script_form_animation.h"

#include "core/string_helpers.h"
#include "forms/form_object_animation.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

CScriptFormAnimation::CScriptFormAnimation(graphic::CFormObjectAnimation* animation)
    : CScriptFormControlable(animation) {}

// Goes through Control(), so it throws "Form was destroyed." instead of returning null once the
// widget is gone.
graphic::CFormObjectAnimation* CScriptFormAnimation::Animation() const {
    return static_cast<graphic::CFormObjectAnimation*>(Control());
}

CValue* CScriptFormAnimation::Create(graphic::CFormObjectBase* parent, ValueList* args) {
    const int count = args ? static_cast<int>(args->size()) : 0;
    // Counted before any argument is read, because the lambdas below index the list unchecked. A
    // null list counts as 0 and throws here.
    if (count != 11 && count != 12)
        throw scripts::CScriptException(FormatText(
            "Invalid parameter count for method CScriptFormBase.createAnimation needed:11 or 12 found:%i",
            count));
    auto S = [&](std::size_t i) { return (*args)[i]->toString(); };
    auto F = [&](std::size_t i) { return (*args)[i]->toFloat(); };
    auto B = [&](std::size_t i) { return (*args)[i]->toBool(); };
    // Index 11 exists only in the 12-argument form; with 11 arguments the subtitle name is empty.
    const std::string subtitles = count == 12 ? S(11) : std::string();
    graphic::CFormObjectAnimation* animation =
        parent->CreateAnimation(S(0), S(1), F(2), F(3), F(4), F(5), B(6), B(7), B(8),
                                static_cast<std::uint32_t>((*args)[9]->toInt()), B(10), subtitles);
    return animation ? static_cast<CValue*>(g_valuePool->newObject(new CScriptFormAnimation(animation)))
                     : g_valuePool->newNull();
}

CValue* CScriptFormAnimation::invoke(int id, ValueList* args) {
    // The range test relies on the enum being contiguous, with M_CHANGEANIMATION first and
    // M_ISPLAYING last.
    if (id < M_CHANGEANIMATION || id > M_ISPLAYING)
        return CScriptFormControlable::invoke(id, args);
    // Fetched before the count check, so a destroyed widget is reported ahead of a wrong parameter
    // count.
    graphic::CFormObjectAnimation* animation = Animation();
    checkParamCount(id == M_CHANGEANIMATION ? 2 : id == M_STEPFRAMES || id == M_SEEK ? 1 : 0, args, id);
    switch (id) {
    case M_CHANGEANIMATION:
        animation->ChangeAnimation((*args)[0]->toString(), (*args)[1]->toBool());
        return nullptr;
    case M_PLAY:
        animation->Play();
        return nullptr;
    case M_PAUSE:
        animation->Pause();
        return nullptr;
    case M_STOP:
        animation->Stop();
        return nullptr;
    case M_STEPFRAMES:
        animation->StepFrames((*args)[0]->toInt());
        return nullptr;
    case M_SEEK:
        animation->Seek((*args)[0]->toFloat());
        return nullptr;
    // Only M_ISPLAYING can get here after the range test; a new id inside the range needs its own
    // case.
    default:
        return g_valuePool->newBool(animation->IsPlaying() == 1);
    }
}

void CScriptFormAnimation::registerMethods() {
    registerMethod("changeanimation", M_CHANGEANIMATION);
    registerMethod("play", M_PLAY);
    registerMethod("pause", M_PAUSE);
    registerMethod("stop", M_STOP);
    registerMethod("stepframes", M_STEPFRAMES);
    registerMethod("seek", M_SEEK);
    registerMethod("isplaying", M_ISPLAYING);
    CScriptFormControlable::registerMethods();
}

} // namespace game
