#include "app/script_mouse_caller.h"
#include "core/mouse.h"
#include "scripts/script_runner.h"

#include <gtest/gtest.h>

namespace {

// The mouse bridge reaches script functions through the interpreter with its arguments.
TEST(ScriptMouseCaller, MouseEventsCallTheScriptHandlers) {
    test::ScriptRunner runner;
    runner.Load("onWheel(d)\n{\n  print(\"wheel \" + d);\n}\n"
                "onDown(b)\n{\n  print(\"down \" + b);\n}\n"
                "onMove(x, y)\n{\n  print(\"move \" + x + \" \" + y);\n}\n"
                "onUp(b)\n{\n  print(1 / (b - b));\n}\n");
    CScriptMouseCaller caller;
    CMouse mouse;
    mouse.SetScriptCaller(&caller);
    mouse.SetScrollHandler("onWheel");
    mouse.SetDownHandler("onDown");
    mouse.SetMoveHandler("onMove");
    mouse.SetUpHandler("onUp");

    std::int32_t wheel = -120;
    event::CEvent wheelEvent(nullptr, nullptr, event::EVENT_MOUSE_SCROLL, &wheel, 4, true);
    EXPECT_FALSE(mouse.OnMouseScroll(&wheelEvent)); // the wheel goes no further once a script has it
    std::uint8_t button = 2;
    event::CEvent downEvent(nullptr, nullptr, event::EVENT_MOUSE_DOWN, &button, 1, true);
    EXPECT_TRUE(mouse.OnMouseDown(&downEvent));
    std::int32_t motion[2] = {3, -4};
    event::CEvent moveEvent(nullptr, nullptr, event::EVENT_SEGMENT_START, motion, 8, true);
    mouse.OnMouseMove(&moveEvent);
    EXPECT_EQ(runner.lines, (std::vector<std::string>{"wheel -120", "down 2", "move 3 -4"}));

    // A failing handler's error passes through the bridge, its arguments given back.
    event::CEvent upEvent(nullptr, nullptr, event::EVENT_MOUSE_UP, &button, 1, true);
    EXPECT_THROW(mouse.OnMouseUp(&upEvent), scripts::CScriptException);
}

} // namespace
