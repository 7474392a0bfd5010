#pragma once
// The game's 3-D mouse cursor: a model drawn in the game-cursor group whose position names its
// corner, with methods that read the pointer, project world points to the screen, and restrict
// or move the system cursor. Pointer and screen values are pixels of the graphic window's client
// area; the methods that take positions take design units of the 1024 by 768 layout.
#include "objects/xfile.h"

namespace game {

class CMouseCursor : public CXFile {
public:
    enum MethodId {
        M_UPDATE = 1300001,
        M_GETPOINTERX,
        M_GETPOINTERY,
        M_GETRESOLUTIONX,
        M_GETRESOLUTIONY,
        M_TRANSFORMPOINT,
        M_RESTRICTCURSOR,
        M_UNRESTRICTCURSOR,
        M_JUMPPOINTERTO,
    };

    // "ScrollSpeed" of the configuration (a missing key is fatal) / 100 becomes scrollSpeed.
    explicit CMouseCursor(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CMouseCursor"; }
    ~CMouseCursor() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
    void update() override;

private:
    scripts::CValue* m_scrollSpeed;
};

} // namespace game
