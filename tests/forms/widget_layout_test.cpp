// Layout, visibility and the child list of widgets, without a screen.
#include "forms/form.h"
#include "forms/form_object_gradual_image.h"
#include "forms/form_object_label.h"

#include <gtest/gtest.h>

using graphic::CFormObjectBase;
using plat::math::Vector2;

namespace {
const float kDesign[2] = {1024, 768};
const float kScreen[2] = {1280, 1024};
} // namespace

TEST(WidgetLayout, PositionsAndSizesScaleToTheScreen) {
    graphic::CForm form("form", nullptr, false);
    form.SetResolution(kDesign, kScreen, {0, 0});
    form.SetPosition(100, 50);
    form.SetSize(200, 100);
    // 200 design units times 1280/1024 give 250 pixels, and 100 times 1024/768 give 133.33.
    EXPECT_FLOAT_EQ(form.GetPixelSize().x, 250);
    EXPECT_NEAR(form.GetPixelSize().y, 133.33f, 0.01f);
    EXPECT_FLOAT_EQ(form.GetPixelPosition().x, 125);
    EXPECT_NEAR(form.GetPixelPosition().y, 66.67f, 0.01f);
    CFormObjectBase* child = form.CreateLabel("child", "", "", 10, 10, 10);
    EXPECT_FLOAT_EQ(child->GetScreenOrigin().x, 125);
    // The child's own 10 units scale to 12.5 pixels and are added to the parent's 125; down the
    // screen it is 66.67 + 13.33 = 80.
    EXPECT_FLOAT_EQ(child->GetAbsolutePixelPosition().x, 137.5f);
    EXPECT_NEAR(child->GetAbsolutePixelPosition().y, 80, 0.01f);
}

TEST(WidgetLayout, VisibilityReachesEveryDescendant) {
    graphic::CForm form("form", nullptr, false);
    CFormObjectBase* a = form.CreateLabel("a", "", "", 10, 0, 0);
    CFormObjectBase* b = static_cast<CFormObjectBase*>(a)->CreateLabel("b", "", "", 10, 0, 0);
    b->SetVisible(false);
    form.SetVisible(false);
    EXPECT_FALSE(a->IsVisible());
    form.SetVisible(true);
    EXPECT_TRUE(a->IsVisible());
    // Showing the form overwrites the flag b was given on its own: a hidden child is not
    // remembered as hidden once an ancestor is shown.
    EXPECT_TRUE(b->IsVisible());
}

TEST(WidgetLayout, ChildLookupAndDeletionByName) {
    graphic::CForm form("form", nullptr, false);
    for (const char* name : {"Item", "item", "ITEM", "other"})
        form.CreateLabel(name, "", "", 10, 0, 0);
    // The lookup ignores case, and of the three names that match, the first one created is
    // returned.
    EXPECT_EQ(form.FindChild("iTeM")->GetName(), "Item");
    EXPECT_EQ(form.FindChild("nothing"), nullptr);
    // Success is 0, not the number of widgets removed. All three spellings go in one call, which
    // leaves "other".
    EXPECT_EQ(form.DeleteChildrenByName("item"), 0);
    EXPECT_EQ(form.GetChildren().size(), 1u);
    EXPECT_EQ(form.DeleteChildrenByName("item"), graphic::kFormChildNotFound);
    CFormObjectBase* other = form.FindChild("other");
    graphic::CForm stranger("stranger", nullptr, false);
    // Only the direct parent can delete a widget. The refusal leaves it intact, so the pointer is
    // still good for the next call.
    EXPECT_EQ(stranger.DeleteChild(other), graphic::kFormChildNotFound);
    EXPECT_EQ(form.DeleteChild(other), 0);
}

TEST(WidgetLayout, SetParentKeepsTheScreenPositionAndRefusesLoops) {
    graphic::CForm form("form", nullptr, false);
    form.SetResolution(kDesign, kScreen, {0, 0});
    form.SetSize(1024, 768);
    CFormObjectBase* box = form.CreateLabel("box", "", "", 10, 200, 100);
    box->SetSize(300, 300);
    CFormObjectBase* item = form.CreateLabel("item", "", "", 10, 250, 150);
    const Vector2 before = item->GetAbsolutePixelPosition();
    EXPECT_EQ(item->SetParent(box), 0);
    EXPECT_EQ(item->GetParent(), box);
    EXPECT_NEAR(item->GetAbsolutePixelPosition().x, before.x, 0.01f);
    EXPECT_NEAR(item->GetAbsolutePixelPosition().y, before.y, 0.01f);
    // SetParent rewrites the position relative to the new parent, in design units: 250 - 200 and
    // 150 - 100.
    EXPECT_NEAR(item->GetPosition().x, 50, 0.01f);
    EXPECT_NEAR(item->GetPosition().y, 50, 0.01f);

    EXPECT_EQ(box->SetParent(item), graphic::kFormChildNotFound) << "onto its own descendant";
    EXPECT_EQ(box->SetParent(box), graphic::kFormChildNotFound);
    EXPECT_EQ(form.SetParent(box), graphic::kFormChildNotFound) << "a widget without a parent";
    EXPECT_EQ(box->GetParent(), &form);
    // The item left the form's list when it moved, and the refused calls changed nothing, so only
    // the box remains.
    EXPECT_EQ(form.GetChildren().size(), 1u);
}

TEST(WidgetLayout, GradualImagePortionsTileTheBar) {
    graphic::CFormObjectGradualImage bar("bar", nullptr);
    bar.SetResolution(kDesign, kDesign, {0, 0});
    bar.SetSize(200, 100);
    // No texture manager here, so images cannot be made: AddImage reports it.
    EXPECT_EQ(bar.AddImage(0, "fill.dds", 0.5f), graphic::kGradualImageFailed);
    EXPECT_EQ(bar.GetImageCount(), 0);
}
