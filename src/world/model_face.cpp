#include "world/model_face.h"

#include "world/field_wrapper.h"
#include "world/model.h"
#include "world/model_file.h"

#include <cmath>

namespace game {

namespace {

enum MethodId {
    kLoad = 900001,
    kSave = 900002,
    kCreate = 900003,
    kFindPath = 900004,
    kPreComputeCost = 900005,
    kGetCostTo = 900006,
    kGetField = 900007,
    kAddLevel = 900011,
    kDestroy = 900017,
};

const char kPathNotLoaded[] = "Can't find path. Model isn't loaded.";

bool InsideGrid(int x, int level, int z) {
    return abstractModel::g_model && abstractModel::g_model->Contains(x, level, z);
}

// A number rounded down; numbers out of the int range give a value outside every grid.
int Floor(const scripts::CValue* value) {
    return scripts::FloatToInt(std::floor(static_cast<double>(value->toFloat())));
}

// The cost table of a list value, or none for the null value.
bool ReadCosts(const scripts::CValue* value, std::vector<int>& costs) {
    const scripts::CListWrapper* list = value->toList();
    if (!list || !list->values)
        return false;
    costs.clear();
    costs.reserve(list->values->size());
    for (const scripts::CValue* entry : *list->values)
        costs.push_back(entry->toInt());
    return true;
}

scripts::CValue* NewIntList(const std::vector<int>& numbers) {
    auto* values = new scripts::ValueList();
    values->reserve(numbers.size());
    for (int n : numbers)
        values->push_back(scripts::g_valuePool->newInt(n));
    return scripts::g_valuePool->newList(new scripts::CListWrapper(values));
}

} // namespace

CModel::~CModel() = default;

void CModel::MakeEngines() {
    pathFinder.reset();
    if (abstractModel::g_model)
        pathFinder = std::make_unique<abstractModel::CPathFinder>(abstractModel::g_model);
}

abstractModel::CPathFinder* CModel::PathFinder() const {
    if (!pathFinder || !abstractModel::g_model || pathFinder->GetModel() != abstractModel::g_model)
        return nullptr;
    return pathFinder.get();
}

scripts::CValue* CModel::Load(scripts::ValueList* args) {
    const std::string fileName = (*args)[0]->toString();
    try {
        abstractModel::LoadModel(fileName);
    } catch (const abstractModel::CModelFileException& e) {
        throw scripts::CScriptException(e.GetMessage());
    }
    MakeEngines();
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CModel::Create(scripts::ValueList* args) {
    const int x = (*args)[0]->toInt();
    const int levels = (*args)[1]->toInt();
    const int z = (*args)[2]->toInt();
    if (!abstractModel::IsValidModelSize(x, levels, z))
        throw scripts::CScriptException(
            FormatText("CModel::create Invalid grid size %d,%d,%d", x, levels, z));
    abstractModel::BuildModel(x, levels, z);
    MakeEngines();
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CModel::FindPath(scripts::ValueList* args) {
    abstractModel::CPathFinder* finder = PathFinder();
    if (!finder)
        throw scripts::CScriptException(kPathNotLoaded);
    const scripts::ValueList& a = *args;
    const int x = Floor(a[0]), level = Floor(a[1]), z = Floor(a[2]);
    const int tx = Floor(a[3]), tl = Floor(a[4]), tz = Floor(a[5]);
    const int facing = a[6]->toInt();
    const bool allowAir = a[7]->toBool();
    const bool wide = a[8]->toBool();
    std::vector<int> costs;
    const bool haveCosts = ReadCosts(a[9], costs);
    if (!InsideGrid(x, level, z))
        throw scripts::CScriptException(
            FormatText("CModel::findPath Invalid coordinates %d,%d,%d", x, level, z));
    if (!InsideGrid(tx, tl, tz))
        throw scripts::CScriptException(
            FormatText("CModel::findPath Invalid coordinates %d,%d,%d", tx, tl, tz));
    return NewIntList(
        finder->FindPath(x, level, z, tx, tl, tz, facing, allowAir, wide, haveCosts ? &costs : nullptr));
}

scripts::CValue* CModel::PreComputeCost(scripts::ValueList* args) {
    abstractModel::CPathFinder* finder = PathFinder();
    if (!finder)
        throw scripts::CScriptException(kPathNotLoaded);
    const scripts::ValueList& a = *args;
    const int x = a[0]->toInt(), level = a[1]->toInt(), z = a[2]->toInt();
    const bool allowAir = a[3]->toBool();
    const bool wide = a[4]->toBool();
    const int facing = a[5]->toInt();
    std::vector<int> costs;
    const bool haveCosts = ReadCosts(a[6], costs);
    if (!InsideGrid(x, level, z))
        throw scripts::CScriptException(
            FormatText("CModel::PreComputeCost Invalid coordinates %d,%d,%d", x, level, z));
    finder->PreComputeCost(x, level, z, allowAir, wide, facing, haveCosts ? &costs : nullptr);
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CModel::GetCostTo(scripts::ValueList* args) {
    abstractModel::CPathFinder* finder = PathFinder();
    if (!finder)
        throw scripts::CScriptException(kPathNotLoaded);
    const int x = (*args)[0]->toInt(), level = (*args)[1]->toInt(), z = (*args)[2]->toInt();
    if (!InsideGrid(x, level, z))
        return scripts::g_valuePool->newInt(abstractModel::kUnreached);
    return scripts::g_valuePool->newInt(finder->GetCostTo(x, level, z));
}

scripts::CValue* CModel::GetField(scripts::ValueList* args) {
    const int x = (*args)[0]->toInt(), level = (*args)[1]->toInt(), z = (*args)[2]->toInt();
    if (!InsideGrid(x, level, z))
        throw scripts::CScriptException(FormatText("Invalid field coordinates %d,%d,%d", x, level, z));
    return scripts::g_valuePool->newObject(new CFieldWrapper(abstractModel::g_model->Field(x, level, z)));
}

scripts::CValue* CModel::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case kLoad:
        checkParamCount(1, args, id);
        return Load(args);
    case kSave:
        checkParamCount(1, args, id);
        abstractModel::SaveModel((*args)[0]->toString());
        return scripts::g_valuePool->newNull();
    case kCreate:
        checkParamCount(3, args, id);
        return Create(args);
    case kFindPath:
        checkParamCount(10, args, id);
        return FindPath(args);
    case kPreComputeCost:
        checkParamCount(7, args, id);
        return PreComputeCost(args);
    case kGetCostTo:
        checkParamCount(3, args, id);
        return GetCostTo(args);
    case kGetField:
        checkParamCount(3, args, id);
        return GetField(args);
    case kAddLevel:
        checkParamCount(0, args, id);
        abstractModel::AddModelLevel();
        return scripts::g_valuePool->newNull();
    case kDestroy:
        checkParamCount(0, args, id);
        abstractModel::DeleteModel();
        return scripts::g_valuePool->newNull();
    default:
        return scripts::CScriptObject::invoke(id, args);
    }
}

void CModel::registerMethods() {
    registerMethod("load", kLoad);
    registerMethod("save", kSave);
    registerMethod("create", kCreate);
    registerMethod("findpath", kFindPath);
    registerMethod("precomputecost", kPreComputeCost);
    registerMethod("getcostto", kGetCostTo);
    registerMethod("getfield", kGetField);
    registerMethod("addlevel", kAddLevel);
    registerMethod("destroy", kDestroy);
    scripts::CScriptObject::registerMethods();
}

} // namespace game
