// The editor preview: its framed form with the image a twentieth in from each side, what an
// update remakes, and the dimmed or full colour of the picture.
#include "graphic_objects_fixture.h"

using namespace objtest;

namespace {

// Makes each preview from a short piece of script: the setup text becomes the body of a generated
// init function, and the class table maker is given that function's name. Tests then change
// properties with Set, and the form and image are checked after a call of update.
class EditorPreviews : public GraphicObjectsSuite {
public:
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        // One grey pixel each is enough, because the tests compare names, sizes and colours set on
        // the image and never read rendered pixels.
        for (const char* name : {"corner.bmp", "top.bmp", "back.bmp", "preview.bmp"})
            WriteData(name, sample::Encode({0xff808080u}, 1, 1, plat::image::IFF_BMP));
    }

protected:
    game::CEditorPreview* Preview(const std::string& setup) {
        // An empty setup passes no function name at all, which is a different case from an init
        // function with an empty body.
        if (setup.empty())
            return Make<game::CEditorPreview>("CEditorPreview");
        // The counter keeps function and file names distinct within a test: the first call loads
        // initPreview1 from preview1.vscr.
        const std::string number = std::to_string(++m_scripts);
        scripts->runner.Load("initPreview" + number + "(p) { " + setup + " }\n",
                             "preview" + number + ".vscr");
        return Make<game::CEditorPreview>("CEditorPreview", "initPreview" + number);
    }
    int m_scripts = 0;
};

TEST_F(EditorPreviews, TheImageSitsATwentiethInFromEachSide) {
    game::CEditorPreview* p = Preview("p.x = TOF(200); p.y = TOF(100); p.sizeX = TOF(100); p.sizeY = "
                                      "TOF(60); p.textureName = \"preview.bmp\";");
    ASSERT_NE(p, nullptr);
    graphic::CForm* form = p->GetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetStoredPosition(), (plat::math::Vector2{200, 100}));
    EXPECT_EQ(form->GetSize(), (plat::math::Vector2{100, 60}));
    graphic::CFormObjectImage* image = p->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), "preview");
    EXPECT_EQ(form->FindChild("preview"), image);
    // A twentieth of 100 x 60 is 5 x 3, and taking that off both sides leaves 100 - 10 = 90 by 60
    // - 6 = 54.
    EXPECT_EQ(image->GetStoredPosition(), (plat::math::Vector2{5, 3}));
    EXPECT_EQ(image->GetSize(), (plat::math::Vector2{90, 54}));
    EXPECT_EQ(image->GetTextureName(), "preview.bmp");
    EXPECT_EQ(image->GetColor(), 0xff7f7f7fu); // dimmed until selected
    EXPECT_TRUE(form->IsVisible());

    // Moving keeps the image; selecting remakes it in full colour.
    Set(p, "x", F(300));
    Call(p, "update");
    EXPECT_EQ(form->GetStoredPosition(), (plat::math::Vector2{300, 100}));
    EXPECT_EQ(p->GetImage(), image);
    Set(p, "selected", B(true));
    Call(p, "update");
    // The image is fetched from the preview again, since the pointer taken earlier belongs to the
    // image that was replaced.
    ASSERT_NE(p->GetImage(), nullptr);
    EXPECT_EQ(p->GetImage()->GetColor(), 0xffffffffu);
    // Still one child: the old image has left the form and the new one took its place.
    EXPECT_EQ(form->GetChildren().size(), 1u);
    Set(p, "visible", B(false));
    Call(p, "update");
    EXPECT_FALSE(form->IsVisible());
}

TEST_F(EditorPreviews, WithoutAnInitFunctionAnEmptyFrameShowsTheBackground) {
    game::CEditorPreview* p = Preview("");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetForm(), nullptr);
    EXPECT_EQ(p->GetForm()->GetSize(), (plat::math::Vector2{0, 0}));
    EXPECT_EQ(p->GetForm()->GetStoredPosition(), (plat::math::Vector2{0, 0}));
    ASSERT_NE(p->GetImage(), nullptr);
    EXPECT_EQ(p->GetImage()->GetTextureName(), "back.bmp");
    // Nothing changed: an update leaves the image.
    graphic::CFormObjectImage* image = p->GetImage();
    Call(p, "update");
    EXPECT_EQ(p->GetImage(), image);
}

} // namespace
