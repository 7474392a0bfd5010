/*
 * Lets scripts written for real sounds run unchanged without audio. The constructor fills in the
 * usual properties with defaults, registerMethods numbers the method names in sequence, and invoke
 * answers those numbers with a null value, or with full volume for "getvolume".
 */
#include "audio/dumb_sound.h"

namespace game {

using scripts::g_valuePool;

namespace {
constexpr int kFirstMethod = 4600001;
// Follows from the place in kMethods: "getvolume" is the ninth name, so 4600001 + 8. Reordering
// the names would break it.
constexpr int kGetVolume = 4600009;
constexpr const char* kMethods[] = {"play",       "stop",    "cont",      "queue",     "register",
                                    "unregister", "stopall", "setvolume", "getvolume", "clearqueue"};
} // namespace

CDumbSound::CDumbSound() {
    addProperty("repeats", g_valuePool->newInt(1), false, false);
    addProperty("file", g_valuePool->newString("file-not-set.wav"), false, false);
    for (const char* name : {"x", "y", "z", "vx", "vy", "vz", "angle"})
        addProperty(name, g_valuePool->newFloat(0.0f), false, false);
    addProperty("max", g_valuePool->newFloat(40.0f), false, false);
    addProperty("min", g_valuePool->newFloat(1.0f), false, false);
    addProperty("inner", g_valuePool->newInt(360), false, false);
    addProperty("outer", g_valuePool->newInt(360), false, false);
    addProperty("outerVolume", g_valuePool->newFloat(1.0f), false, false);
}

void CDumbSound::registerMethods() {
    int id = kFirstMethod;
    for (const char* name : kMethods)
        registerMethod(name, id++);
    scripts::CScriptObject::registerMethods();
}

scripts::CValue* CDumbSound::invoke(int id, scripts::ValueList* args) {
    if (id == kGetVolume)
        return g_valuePool->newFloat(1.0f);
    // The 10 is the number of names in kMethods and must grow with it.
    if (id >= kFirstMethod && id < kFirstMethod + 10)
        return g_valuePool->newNull();
    scripts::CValue* result = scripts::CScriptObject::invoke(id, args);
    // A method the base class does not answer still yields a script value, not an empty pointer.
    return result ? result : g_valuePool->newNull();
}

} // namespace game
