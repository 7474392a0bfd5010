/*
 * Tests the renderer's form list, its stack of clip rectangles and its cursor. They act through
 * the static graphic and read the effect back from its getters or from the device. The form tests
 * delete the forms they create, and the clip tests pop what they push. The second suite turns the
 * scissortesting setting off and checks the same push and pop calls on the viewport instead.
 */
#include "renderer_fixture.h"

#include "core/event_dispatcher.h"
#include "forms/form.h"

namespace gfx = plat::gfx;
using graphic::CForm;

class GraphicForms : public RendererSuite {};

TEST_F(GraphicForms, FormsAreListedInDrawingOrder) {
    CForm* first = graphic->CreateForm("first", "a.dds", "b.dds", "c.dds", 10, 20, 300, 200, false);
    CForm* second = graphic->CreateForm("second", "a.dds", "b.dds", "c.dds", 0, 0, 100, 100, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPosition(), (plat::math::Vector2{10, 20}));
    EXPECT_EQ(first->GetSize(), (plat::math::Vector2{300, 200}));
    EXPECT_EQ(first->GetDesignSize()[0], 1024.0f);
    EXPECT_EQ(first->GetScreenSize()[0], float(kWidth));
    EXPECT_TRUE(first->IsWindowed());
    EXPECT_TRUE(second->IsModal());
    // The back of the list is the form created or brought to the front last.
    EXPECT_EQ(graphic->GetForms().back(), second);
    graphic->BringFormToFront("First"); // names compared with regard to case
    EXPECT_EQ(graphic->GetForms().back(), second);
    graphic->BringFormToFront("first");
    EXPECT_EQ(graphic->GetForms().back(), first);
    EXPECT_EQ(graphic->DeleteForm(first), 0);
    // The form has left the list, so the same pointer now gets kFormNotListed instead of 0.
    EXPECT_EQ(graphic->DeleteForm(first), graphic::kFormNotListed);
    EXPECT_EQ(graphic->DeleteForm(second), 0);
    EXPECT_TRUE(graphic->GetForms().empty());
}

TEST_F(GraphicForms, FormDeletedDuringADispatchGoesAtTheNextFrame) {
    event::CreateEventDispatcher();
    CForm* form = graphic->CreateForm("dialog", "", "", "", 0, 0, 10, 10, false);
    struct Handler : event::CEventHandler {
        CForm* form = nullptr;
        bool OnKeyDown(event::CEvent*) override {
            // During a dispatch the form leaves the list at once but is only queued for deletion.
            // The queue still holds it after Dispatch returns, and the next Frame empties it.
            EXPECT_EQ(graphic->DeleteForm(form), 0);
            graphic->DeleteDeferredForms(); // still dispatching: nothing
            EXPECT_EQ(graphic->GetDeferredFormCount(), 1u);
            return true;
        }
    } handler;
    handler.form = form;
    event::RegisterEventHandler(&handler, &event::CEventHandler::OnKeyDown, 1);
    event::CEvent e;
    // Matches the number the handler was registered for, so OnKeyDown runs inside Dispatch.
    e.number = 1;
    event::g_eventDispatcher->Dispatch(e);
    EXPECT_TRUE(graphic->GetForms().empty());
    EXPECT_EQ(graphic->GetDeferredFormCount(), 1u);
    Frame();
    EXPECT_EQ(graphic->GetDeferredFormCount(), 0u);
    // The handler is a local object, so it is unregistered before it and the dispatcher go away.
    event::UnregisterEventHandler(&handler, 1);
    event::DeleteEventDispatcher();
}

TEST_F(GraphicForms, NestedScissorRectsClipAndRestore) {
    gfx::Device* d = graphic->GetDevice();
    gfx::Rect full{0, 0, kWidth, kHeight};
    // Gives the last pop a known rectangle to restore.
    d->SetScissorRect(&full);
    graphic->PushScissorRect(0, 0, 100, 100);
    std::uint32_t on = 0;
    d->GetRenderState(gfx::RS_SCISSORTESTENABLE, &on);
    EXPECT_EQ(on, 1u);
    graphic->PushScissorRect(50, 50, 100, 100);
    gfx::Rect r;
    d->GetScissorRect(&r);
    // A push takes x, y, width and height, while a Rect holds edges. The inner right edge would be
    // 50 + 100 = 150 and is cut to the parent's 100.
    EXPECT_EQ(r, (gfx::Rect{50, 50, 100, 100}));
    graphic->PopScissorRect();
    d->GetScissorRect(&r);
    EXPECT_EQ(r, (gfx::Rect{0, 0, 100, 100}));
    d->GetRenderState(gfx::RS_SCISSORTESTENABLE, &on);
    // The outer rectangle is still in force, so the scissor test goes off only with the last
    // matching pop.
    EXPECT_EQ(on, 1u);
    graphic->PopScissorRect();
    d->GetScissorRect(&r);
    EXPECT_EQ(r, full);
    d->GetRenderState(gfx::RS_SCISSORTESTENABLE, &on);
    EXPECT_EQ(on, 0u);
    graphic->PopScissorRect(); // an unmatched pop does nothing
}

TEST_F(GraphicForms, RectanglesOutsideTheirParentClipToNothing) {
    gfx::Device* d = graphic->GetDevice();
    graphic->PushScissorRect(0, 0, 100, 100);
    // Both edges are clamped into the parent. For x 200 and width 20, the edges 200 and 220 both
    // become 100, which leaves an empty rectangle at the parent's border.
    const struct {
        int x, y, w, h;
        gfx::Rect expected;
    } cases[] = {
        {-10, 0, 5, 50, {0, 0, 0, 50}},        // left of the parent
        {200, 10, 20, 20, {100, 10, 100, 30}}, // right of it
        {10, -30, 20, 20, {10, 0, 30, 0}},     // above it
        {-10, -10, 30, 30, {0, 0, 20, 20}},    // partly outside
    };
    for (const auto& c : cases) {
        graphic->PushScissorRect(c.x, c.y, c.w, c.h);
        gfx::Rect r;
        d->GetScissorRect(&r);
        EXPECT_EQ(r, c.expected) << c.x << "," << c.y;
        // Clamping only the left edge to the parent's left and the right edge to its right would
        // give 200 and 100 here, an inverted rectangle.
        EXPECT_GE(r.right, r.left);
        EXPECT_GE(r.bottom, r.top);
        graphic->PopScissorRect();
    }
    graphic->PopScissorRect();
}

TEST_F(GraphicForms, CursorImageChangesOnlyForANewName) {
    EXPECT_EQ(graphic->GetCursorName(), "cursor.dds");
    graphic->SetCurs("CURSOR.DDS", 3, 3); // the current name in other letter case
    EXPECT_EQ(graphic->GetCursorName(), "cursor.dds");
    WriteData("hand.dds", sample::Encode(sample::CursorPixels(), 32, 32));
    graphic->SetCurs("hand.dds", 4, 2);
    EXPECT_EQ(graphic->GetCursorName(), "hand.dds");
    CTextureManager::TextureEntry e;
    ASSERT_EQ(g_textureManager->GetTextureInfo("hand.dds", &e), 0);
    EXPECT_EQ(e.keep, 1);
    graphic->SetCursorImage(nullptr, 0, 0);
    // Neither a null image nor an empty name replaces the current cursor.
    graphic->SetCurs("", 0, 0);
    EXPECT_EQ(graphic->GetCursorName(), "hand.dds");
    graphic->SetCursorPosition(12, 34);
    int x = 0, y = 0;
    bool visible = false;
    graphic->GetDevice()->GetCursorState(x, y, visible);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
}

class GraphicViewportClip : public RendererSuite {
public:
    static void SetUpTestSuite() {
        // The hook is set only while the base class starts the renderer, then cleared so that
        // later suites keep their own settings.
        configure = [](MemoryConfig& c) { c.values["scissortesting"] = "false"; };
        RendererSuite::SetUpTestSuite();
        configure = nullptr;
    }
};

TEST_F(GraphicViewportClip, ClipStackUsesViewportsWithoutScissorTests) {
    ASSERT_FALSE(graphic->IsScissorTesting());
    gfx::Device* d = graphic->GetDevice();
    graphic->PushScissorRect(10, 20, 30, 40);
    plat::math::Viewport v;
    d->GetViewport(&v);
    // A viewport holds width and height, so the pushed numbers appear unchanged.
    EXPECT_EQ(v, (plat::math::Viewport{10, 20, 30, 40, 0, 1}));
    // Starts at 1 so that the check fails if the call leaves it unwritten.
    std::uint32_t on = 1;
    d->GetRenderState(gfx::RS_SCISSORTESTENABLE, &on);
    EXPECT_EQ(on, 0u);
    graphic->PopScissorRect();
    d->GetViewport(&v);
    EXPECT_EQ(v, (plat::math::Viewport{0, 0, unsigned(kWidth), unsigned(kHeight), 0, 1}));
}
