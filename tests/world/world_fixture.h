#pragma once
// A fresh grid per test, deleted at the end, and a world object that records what its fields
// tell it.
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace worldtest {

using abstractModel::CField;
using abstractModel::g_model;

class GridTest : public ::testing::Test {
protected:
    void TearDown() override { abstractModel::DeleteModel(); }

    static CField* F(int x, int level, int z) { return g_model->Field(x, level, z); }
    static int LinkFlags(int x, int level, int z, int d) { return F(x, level, z)->links[d]->GetFlags(); }
    static void Build(int x, int levels, int z) { abstractModel::BuildModel(x, levels, z); }

    // Adds a rect of the kind over the whole cell face (or the part given) to a field.
    static abstractModel::CVisibilityRects* AddRect(int x, int level, int z, int kind, float plane,
                                                    int opacity, int extra,
                                                    abstractModel::CAbstractObject* owner = nullptr,
                                                    float x1 = 0, float y1 = 0, float x2 = 1, float y2 = 1) {
        auto rect = std::make_unique<abstractModel::CVisibilityRect>(x1, y1, x2, y2, plane, owner, kind,
                                                                     opacity, false, false, false, false);
        rect->flags |= extra;
        abstractModel::CVisibilityRects* rects = F(x, level, z)->GetVisibilityRects();
        rects->AddRect(std::move(rect));
        return rects;
    }

    // What the recorders were told; it outlives the grid of the test.
    std::vector<std::string> log;
};

class CRecorder : public abstractModel::CAbstractObject {
public:
    CRecorder(std::vector<std::string>* log, std::string name, int flags = 0)
        : CAbstractObject(0, flags), m_log(log), m_name(std::move(name)) {}
    ~CRecorder() override { m_log->push_back(m_name + " deleted"); }
    void removeField(CField* field) override {
        m_log->push_back(m_name + " leaves");
        CAbstractObject::removeField(field);
    }
    void onFieldVisibilityChanged(float visibility, CField*) override {
        m_log->push_back(m_name + " sees " + std::to_string(visibility).substr(0, 3));
    }
    void onFieldEnabled(bool enabled) override { m_log->push_back(m_name + (enabled ? " on" : " off")); }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

} // namespace worldtest
