/*
 * Leaves the movement of a door to scripts: open() and close() look up the command named in
 * openFunction or closeFunction and call it with the door as first argument. Neither of them
 * touches isOpened or isMoving; these are plain properties for the scripts to keep up to date.
 */
#include "objects/door.h"

namespace game {

namespace {

constexpr int kDoorType = 9;

} // namespace

CDoor::CDoor() : CXFile(std::string()) {
    auto& pool = *scripts::g_valuePool;
    m_openFunction = pool.newString("");
    addProperty("openFunction", m_openFunction, true, false);
    m_closeFunction = pool.newString("");
    addProperty("closeFunction", m_closeFunction, true, false);
    m_isOpened = pool.newBool(false);
    addProperty("isOpened", m_isOpened, true, false);
    m_isMoving = pool.newBool(false);
    addProperty("isMoving", m_isMoving, true, false);
    m_autoClose = pool.newBool(true);
    addProperty("autoClose", m_autoClose, true, false);
    type = kDoorType;
}

// Takes over the values in args and frees them when the call is done, so the caller's list must
// not be used afterwards.
void CDoor::callScript(const scripts::CValue* function, scripts::ValueList& args) {
    scripts::ValueListHolder held;
    held.values = std::move(args);
    scripts::CCommandInterface* command = scripts::g_commandRepository->findCommand(function->toString());
    // The script may drop the last other reference to this door while it runs; the extra one keeps
    // the object alive until the call returns, and both ways out give it back.
    addRef();
    try {
        scripts::ValueHolder result(command->call(&held.values));
    } catch (...) {
        release();
        throw;
    }
    release();
}

void CDoor::open(bool first, bool second) {
    // The script function receives the door, then both flags in this order.
    scripts::ValueList args{scripts::g_valuePool->newObject(this), scripts::g_valuePool->newBool(first),
                            scripts::g_valuePool->newBool(second)};
    callScript(m_openFunction, args);
}

void CDoor::close() {
    scripts::ValueList args{scripts::g_valuePool->newObject(this)};
    callScript(m_closeFunction, args);
}

scripts::CValue* CDoor::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_OPEN:
        checkParamCount(2, args, id);
        open((*args)[0]->toBool(), (*args)[1]->toBool());
        return scripts::g_valuePool->newNull();
    case M_CLOSE:
        checkParamCount(0, args, id);
        close();
        return scripts::g_valuePool->newNull();
    default:
        return CXFile::invoke(id, args);
    }
}

void CDoor::registerMethods() {
    registerMethod("open", M_OPEN);
    registerMethod("close", M_CLOSE);
    CXFile::registerMethods();
}

} // namespace game
