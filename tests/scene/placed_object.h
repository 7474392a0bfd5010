#pragma once
// A scene object that counts its draws: the placement, bounds and drawing rules of the scene
// object base without a kind's device resources.
#include "renderer/graphic.h"

struct PlacedObject : graphic::CGrObjectBase {
    void ReleaseResources() override {}
    void Render(plat::gfx::Device*) override { ++renders; }
    int renders = 0;
};
