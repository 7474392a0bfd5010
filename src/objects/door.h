#pragma once
// A model whose opening and closing are played by script functions: the door only names them
// (openFunction, closeFunction) and calls them; the animation and the state flags isOpened,
// isMoving and autoClose are the scripts' work. Its world-object type is 9.
#include "objects/xfile.h"

namespace game {

class CDoor : public CXFile {
public:
    enum MethodId { M_OPEN = 1800001, M_CLOSE };

    // Takes no init function.
    CDoor();
    const char* GetClassName() const override { return "game::CDoor"; }
    ~CDoor() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // Calls openFunction(door, first, second) and closeFunction(door).
    virtual void open(bool first, bool second);
    virtual void close();

private:
    void callScript(const scripts::CValue* function, scripts::ValueList& args);

    scripts::CValue* m_isOpened;
    scripts::CValue* m_isMoving;
    scripts::CValue* m_autoClose;
    scripts::CValue* m_openFunction;
    scripts::CValue* m_closeFunction;
};

} // namespace game
