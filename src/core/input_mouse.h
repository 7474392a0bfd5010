#pragma once
// The mouse device: the engine's own cursor, moved by the scaled relative motion and clamped to
// an area, and the button, wheel and move events.
#include "core/event.h"
#include "core/input_device.h"
#include "core/input_settings.h"

#include <cstdint>
#include <vector>

class TInputMouse : public TInputDevice {
public:
    struct Point {
        std::int32_t x = 0, y = 0;
    };

    // The area is empty until SetArea gives it.
    explicit TInputMouse(const InputSettings& settings);
    const char* GetClassName() const override { return "TInputMouse"; }
    // Always answers 0.
    std::uint32_t Update() override;
    std::uint32_t Activate() override;
    void Deactivate() override;
    ~TInputMouse() override = default;

    void SetArea(std::uint32_t width, std::uint32_t height);
    // Requests a position for the next update.
    void SetPosition(std::int32_t x, std::int32_t y);
    void SetClipRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void ClearClipRect();
    std::int32_t GetCursorX() const { return m_cursor.x; }
    std::int32_t GetCursorY() const { return m_cursor.y; }

    void SetCursor(std::int32_t x, std::int32_t y) { m_cursor = Point{x, y}; }
    void SetScreenSize(std::int32_t width, std::int32_t height);
    float GetSensitivity() const { return m_sensitivity; }
    bool UsesScreenSize() const { return m_useScreenSize; }

    // Whether the next update is the process's first, which sends the starting position.
    static bool IsFirstUpdatePending();
    // Tests use this to see the first update again.
    static void SetFirstUpdatePending(bool pending);

private:
    void Clamp();
    std::int32_t Scale(std::uint32_t data) const;
    void DispatchMove();

    event::CEvent m_moveEvent;
    event::CEvent m_relativeEvent;
    Point m_requested{-1, -1};
    std::vector<Record> m_pending;
    Point m_lastMotion;
    Point m_cursor;
    Point m_relative;
    std::uint32_t m_areaWidth = 0, m_areaHeight = 0;
    std::int32_t m_screenHeight = 0, m_screenWidth = 0;
    bool m_useScreenSize = false;
    float m_sensitivity = 1.0f;
    std::int32_t m_clipLeft = 0, m_clipTop = 0, m_clipRight = 0, m_clipBottom = 0;
};
