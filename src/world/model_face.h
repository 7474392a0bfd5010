#pragma once
// The script face of the field grid ("CModel"): scripts make, load, save and grow the one global
// grid and ask it for paths and costs, vision, lines of sight and throws, and turn models into
// visibility rectangles. It owns the engines
// that work on the grid, made for the grid that is global when "create" or "load" runs; an
// engine whose grid has gone since counts as not loaded.
#include "scripts/scripts.h"
#include "world/path_finder.h"
#include "world/rect_builder.h"
#include "world/visibility_explorer.h"

#include <memory>

namespace game {

class CModel : public scripts::CScriptObject {
public:
    CModel() = default;
    const char* GetClassName() const override { return "game::CModel"; }
    ~CModel() override;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

private:
    // Replaces every engine by one for the grid now global (none without a grid).
    void MakeEngines();
    // The path finder when its grid is still the global one, else null.
    abstractModel::CPathFinder* PathFinder() const;
    // The sight engine when its grid is still the global one, else null.
    abstractModel::CVisibilityExplorer* Explorer() const;
    // The sight engine, or the script error of the text.
    abstractModel::CVisibilityExplorer& LoadedExplorer(const char* notLoaded) const;

    scripts::CValue* Load(scripts::ValueList* args);
    scripts::CValue* Create(scripts::ValueList* args);
    scripts::CValue* FindPath(scripts::ValueList* args);
    scripts::CValue* PreComputeCost(scripts::ValueList* args);
    scripts::CValue* GetCostTo(scripts::ValueList* args);
    scripts::CValue* GetField(scripts::ValueList* args);
    scripts::CValue* CheckVision(scripts::ValueList* args);
    scripts::CValue* DeleteVision(scripts::ValueList* args);
    scripts::CValue* WatcherQuery(int id, scripts::ValueList* args);
    scripts::CValue* CheckVisibilityLine(scripts::ValueList* args, bool withRect);
    scripts::CValue* CheckThrow(scripts::ValueList* args);
    scripts::CValue* GetThrowInterpolator(scripts::ValueList* args);
    scripts::CValue* CreateRectsFromObject(scripts::ValueList* args);

    std::unique_ptr<abstractModel::CPathFinder> pathFinder;
    std::unique_ptr<abstractModel::CVisibilityExplorer> explorer;
    std::unique_ptr<abstractModel::CRectBuilder> rectBuilder;
};

} // namespace game
