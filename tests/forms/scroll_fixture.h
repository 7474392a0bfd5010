#pragma once
// Forms laid out one design unit to the pixel, a mouse device whose cursor follows the moves the
// tests send (scrollbars and hover re-checks read it), and a listener that also hears scrolls.
#include "core/input.h"
#include "forms_fixture.h"

class ScrollRecorder : public Recorder {
public:
    void OnScroll(graphic::CFormObjectBase* s) override { Note("scroll", s); }
    void OnChange(graphic::CFormObjectBase* s) override { Note("change", s); }
};

class PixelFormsSuite : public FormsSuite {
protected:
    void SetUp() override {
        FormsSuite::SetUp();
        graphic->SetBackgroundColor(0, 0, 0, 1);
        config->values["sensitivity"] = "100";
        g_input = new TInput();
        g_input->Init();
        g_input->CreateMouse(nullptr);
        At(-100, -100);
    }
    void TearDown() override {
        FormsSuite::TearDown();
        delete g_input;
        g_input = nullptr;
    }
    // A form laid out one design unit to the pixel.
    static graphic::CForm* PixelForm(const char* name, const char* corner, const char* edge, const char* back,
                                     float x, float y, float w, float h) {
        graphic::CForm* form = graphic->CreateForm(name, corner, edge, back, 0, 0, 10, 10, false);
        form->SetResolution(kPixels, kPixels, {0, 0});
        form->SetPosition(x, y);
        form->SetSize(w, h);
        return form;
    }
    // Puts the mouse device's cursor at a pixel and sends the move.
    static void At(int x, int y) {
        if (g_input && g_input->GetMouse())
            g_input->GetMouse()->SetCursor(x, y);
        std::int32_t p[2] = {x, y};
        Send(event::EVENT_CURSOR_MOVE, p, sizeof p);
    }
    static void ClickAt(int x, int y) {
        At(x, y);
        Click();
    }
    static std::uint32_t Rgb(int x, int y) { return Pixel(x, y) | 0xff000000u; }
    static std::vector<std::uint32_t> Solid(std::uint32_t color, unsigned w, unsigned h) {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, color);
    }
    // A texture of two colours, the top half one and the bottom half the other: an arrow's tip.
    static std::vector<std::uint8_t> Halves(std::uint32_t top, std::uint32_t bottom, unsigned side) {
        std::vector<std::uint32_t> p(static_cast<std::size_t>(side) * side);
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
                p[y * side + x] = y < side / 2 ? top : bottom;
        return sample::Encode(p, side, side);
    }

    static constexpr std::uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu,
                                   kYellow = 0xffffff00u, kWhite = 0xffffffffu, kBlack = 0xff000000u;
    static inline const float kPixels[2] = {float(kWidth), float(kHeight)};
};
