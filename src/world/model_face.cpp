/*
 * Gives scripts access to the field grid: building and loading it, path finding, vision, sight
 * lines, throws and rectangles made from objects. registerMethods ties script names to numbers,
 * and invoke checks the argument count for a number before it calls the handler, which converts
 * the arguments, checks ranges and wraps the engine's answer in pool values. The engines belong to
 * this object but work on the one global grid, so load and create make them anew, and the path and
 * vision calls first test that their engine still matches that grid. Wrong input ends in a
 * CScriptException, with a few cases answered by a special value instead.
 */
#include "world/model_face.h"

#include "world/abstract_object.h"
#include "world/collision.h"
#include "world/field_wrapper.h"
#include "world/game_object_classes.h"
#include "world/model.h"
#include "world/model_file.h"
#include "world/throw_interpolator.h"
#include "world/xfile_solid_mesh.h"

#include <cmath>

namespace game {

namespace {

// These numbers join registerMethods to invoke. A new script method needs an entry here, a
// registered name, and a case with its argument count.
enum MethodId {
    kLoad = 900001,
    kSave = 900002,
    kCreate = 900003,
    kFindPath = 900004,
    kPreComputeCost = 900005,
    kGetCostTo = 900006,
    kGetField = 900007,
    kCheckVision = 900008,
    kCheckVisibilityLine = 900009,
    kCreateRectsFromObject = 900010,
    kAddLevel = 900011,
    kIsSeenBy = 900012,
    kGetWatcherIds = 900013,
    kDeleteVision = 900014,
    kCheckThrow = 900015,
    kGetThrowInterpolator = 900016,
    kDestroy = 900017,
    kIsShootTo = 900018,
    kGetTargetIds = 900019,
    kCheckVisibilityLineWithRect = 900020,
};

using abstractModel::CVisibilityExplorer;
using abstractModel::GridPoint;

const char kPathNotLoaded[] = "Can't find path. Model isn't loaded.";
const char kVisionNotLoaded[] = "Can't check visibility. Model isn't loaded.";
const char kWatchersNotLoaded[] = "Can't get watcher ids. Model isn't loaded.";
const char kTargetsNotLoaded[] = "Can't get target ids. Model isn't loaded.";
const char kThrowNotLoaded[] = "Can't check throw. Model isn't loaded.";
const char kBadFrom[] = "Invalid type of from parameter, expected C3DVector.";
const char kBadTo[] = "Invalid type of to parameter, expected C3DVector.";

// Also false when there is no grid, so a caller that goes on only after a true result may use
// g_model.
bool InsideGrid(int x, int level, int z) {
    return abstractModel::g_model && abstractModel::g_model->Contains(x, level, z);
}

// A number rounded down; numbers out of the int range give a value outside every grid.
int Floor(const scripts::CValue* value) {
    // Rounding down instead of cutting off keeps positions just before the border outside: -0.5
    // becomes -1, where a plain conversion to int would give 0, a field of the grid.
    return scripts::FloatToInt(std::floor(static_cast<double>(value->toFloat())));
}

// The cost table of a list value, or none for the null value.
bool ReadCosts(const scripts::CValue* value, std::vector<int>& costs) {
    const scripts::CListWrapper* list = value->toList();
    if (!list || !list->values)
        return false;
    // An empty list still counts as a table: the result is true and the engine gets a pointer to
    // an empty vector, not the null pointer that stands for no table.
    costs.clear();
    costs.reserve(list->values->size());
    for (const scripts::CValue* entry : *list->values)
        costs.push_back(entry->toInt());
    return true;
}

// Without a grid this throws too, whatever the coordinates.
void CheckField(int x, int level, int z) {
    if (!InsideGrid(x, level, z))
        throw scripts::CScriptException(FormatText("Invalid field coordinates %d,%d,%d", x, level, z));
}

// Watcher numbers are bits of the fields' 64-bit sets.
void CheckWatcher(const char* method, int watcher) {
    if (watcher < 0 || watcher >= CVisibilityExplorer::kWatcherCount)
        throw scripts::CScriptException(
            FormatText("CModel::%s Invalid watcher %d, watchers are 0 to 63", method, watcher));
}

// An object argument that must be a 3-D vector; a value that is not an object fails in the
// conversion.
scripts::C3DVector* AsVector(scripts::CScriptObject* object, const char* error) {
    // The cast gives null for a null pointer as well as for an object of another class, so both
    // end in the caller's message.
    auto* vector = dynamic_cast<scripts::C3DVector*>(object);
    if (!vector)
        throw scripts::CScriptException(error);
    return vector;
}

// The point is a copy, so the script's vector may be overwritten later in the same call without
// changing it.
GridPoint PointOf(const scripts::C3DVector& vector) {
    const auto p = vector.get();
    return {p[0], p[1], p[2]};
}

scripts::CValue* NewVector(const GridPoint& p) {
    return scripts::g_valuePool->newObject(new scripts::C3DVector(p.x, p.y, p.z));
}

// The end points of a line must lie in the grid (y is the level).
void CheckEndPoint(const GridPoint& p) {
    // The grid is used without a null test: call this only after LoadedExplorer has succeeded.
    const abstractModel::CModel& grid = *abstractModel::g_model;
    // The upper bounds are exclusive: with X = 10, 9.9 passes and 10.0 does not. Since a point has
    // to pass every comparison, a NaN coordinate fails and is refused.
    if (p.x >= 0.0f && p.x < static_cast<float>(grid.X) && p.y >= 0.0f &&
        p.y < static_cast<float>(grid.levels) && p.z >= 0.0f && p.z < static_cast<float>(grid.Z))
        return;
    throw scripts::CScriptException(FormatText("Invalid coordinates %f,%f,%f", static_cast<double>(p.x),
                                               static_cast<double>(p.y), static_cast<double>(p.z)));
}

// Watcher and target numbers reach the script as a CVector object, whereas NewIntList below makes
// a plain list value, the form in which a path is returned.
scripts::CValue* NewIntVector(const std::vector<int>& numbers) {
    auto* vector = new scripts::CVector();
    for (int n : numbers)
        vector->pushBack(scripts::g_valuePool->newInt(n));
    return scripts::g_valuePool->newObject(vector);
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

// All three go first, so that none is left over when there is no grid. In create the grid they
// were made for is already deleted at this point, so their destructors must not rely on it.
void CModel::MakeEngines() {
    pathFinder.reset();
    explorer.reset();
    rectBuilder.reset();
    if (abstractModel::CModel* grid = abstractModel::g_model) {
        pathFinder = std::make_unique<abstractModel::CPathFinder>(grid);
        explorer = std::make_unique<CVisibilityExplorer>(grid);
        rectBuilder = std::make_unique<abstractModel::CRectBuilder>(grid);
    }
}

// The finder is handed out only while the grid it was made for is the global one. After destroy,
// or once another script object has put a different grid in place, the result is null and the
// callers report that no model is loaded.
abstractModel::CPathFinder* CModel::PathFinder() const {
    if (!pathFinder || !abstractModel::g_model || pathFinder->GetModel() != abstractModel::g_model)
        return nullptr;
    return pathFinder.get();
}

// The same test as in PathFinder, for the vision engine.
CVisibilityExplorer* CModel::Explorer() const {
    if (!explorer || !abstractModel::g_model || explorer->GetModel() != abstractModel::g_model)
        return nullptr;
    return explorer.get();
}

// The caller passes the message, so that vision, watcher, target and throw methods can each report
// the missing model in their own words.
CVisibilityExplorer& CModel::LoadedExplorer(const char* notLoaded) const {
    CVisibilityExplorer* found = Explorer();
    if (!found)
        throw scripts::CScriptException(notLoaded);
    return *found;
}

scripts::CValue* CModel::Load(scripts::ValueList* args) {
    const std::string fileName = (*args)[0]->toString();
    try {
        abstractModel::LoadModel(fileName);
    } catch (const abstractModel::CModelFileException& e) {
        // Turned into the exception type that the other script methods throw. A failed load leaves
        // before MakeEngines, so the engines stay as they were and the accessors decide whether
        // they still fit the global grid.
        throw scripts::CScriptException(e.GetMessage());
    }
    MakeEngines();
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CModel::Create(scripts::ValueList* args) {
    const int x = (*args)[0]->toInt();
    const int levels = (*args)[1]->toInt();
    const int z = (*args)[2]->toInt();
    // The sizes must be checked before BuildModel, which deletes the present grid first; a refused
    // size thus leaves the old grid and its engines working. The order of the arguments is
    // columns, levels, rows.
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
    // Positions may be fractional here, so a unit at x = 3.7 starts from field 3. PreComputeCost
    // and GetCostTo convert theirs with toInt instead.
    const int x = Floor(a[0]), level = Floor(a[1]), z = Floor(a[2]);
    const int tx = Floor(a[3]), tl = Floor(a[4]), tz = Floor(a[5]);
    const int facing = a[6]->toInt();
    const bool allowAir = a[7]->toBool();
    const bool wide = a[8]->toBool();
    std::vector<int> costs;
    const bool haveCosts = ReadCosts(a[9], costs);
    // Start and target are checked apart, so that the message names the point that is wrong.
    if (!InsideGrid(x, level, z))
        throw scripts::CScriptException(
            FormatText("CModel::findPath Invalid coordinates %d,%d,%d", x, level, z));
    if (!InsideGrid(tx, tl, tz))
        throw scripts::CScriptException(
            FormatText("CModel::findPath Invalid coordinates %d,%d,%d", tx, tl, tz));
    // The cost table is a local of this call: the finder gets a pointer that is valid only until
    // it returns.
    return NewIntList(
        finder->FindPath(x, level, z, tx, tl, tz, facing, allowAir, wide, haveCosts ? &costs : nullptr));
}

scripts::CValue* CModel::PreComputeCost(scripts::ValueList* args) {
    abstractModel::CPathFinder* finder = PathFinder();
    if (!finder)
        throw scripts::CScriptException(kPathNotLoaded);
    const scripts::ValueList& a = *args;
    // The argument order differs from findpath: facing comes after the two switches here, and
    // before them there.
    const int x = a[0]->toInt(), level = a[1]->toInt(), z = a[2]->toInt();
    const bool allowAir = a[3]->toBool();
    const bool wide = a[4]->toBool();
    const int facing = a[5]->toInt();
    std::vector<int> costs;
    const bool haveCosts = ReadCosts(a[6], costs);
    if (!InsideGrid(x, level, z))
        throw scripts::CScriptException(
            FormatText("CModel::PreComputeCost Invalid coordinates %d,%d,%d", x, level, z));
    // The script gets no result from this call; it asks for the costs afterwards, one field at a
    // time, through getcostto. The table is a local here as well, so the finder must not keep the
    // pointer.
    finder->PreComputeCost(x, level, z, allowAir, wide, facing, haveCosts ? &costs : nullptr);
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CModel::GetCostTo(scripts::ValueList* args) {
    abstractModel::CPathFinder* finder = PathFinder();
    if (!finder)
        throw scripts::CScriptException(kPathNotLoaded);
    const int x = (*args)[0]->toInt(), level = (*args)[1]->toInt(), z = (*args)[2]->toInt();
    // Coordinates outside the grid are no error here: they give 1073741824, the distance of a
    // field the search did not reach, so a script can ask about fields beyond the border without
    // testing first.
    if (!InsideGrid(x, level, z))
        return scripts::g_valuePool->newInt(abstractModel::kUnreached);
    return scripts::g_valuePool->newInt(finder->GetCostTo(x, level, z));
}

scripts::CValue* CModel::GetField(scripts::ValueList* args) {
    const int x = (*args)[0]->toInt(), level = (*args)[1]->toInt(), z = (*args)[2]->toInt();
    // This is the only check for a loaded grid in this method, and it must come before g_model is
    // used below.
    CheckField(x, level, z);
    return scripts::g_valuePool->newObject(new CFieldWrapper(abstractModel::g_model->Field(x, level, z)));
}

scripts::CValue* CModel::CheckVision(scripts::ValueList* args) {
    const scripts::ValueList& a = *args;
    const int x = a[0]->toInt(), level = a[1]->toInt(), z = a[2]->toInt();
    const int direction = a[3]->toInt();
    const int radius = a[4]->toInt();
    const float halfAngle = a[5]->toFloat();
    const float unused = a[6]->toFloat();
    const int watcher = a[7]->toInt();
    const bool targets = a[8]->toBool();
    // The engine is fetched before the range checks, so a missing model is reported as such and
    // not as invalid coordinates.
    CVisibilityExplorer& sight = LoadedExplorer(kVisionNotLoaded);
    CheckField(x, level, z);
    // The ray table reaches 32 cells along each axis.
    if (radius > CVisibilityExplorer::kMaxRadius)
        throw scripts::CScriptException(
            FormatText("CModel::checkVision Invalid radius %d, the largest is 32", radius));
    CheckWatcher("checkVision", watcher);
    // This cannot be left to create: IsValidModelSize limits only the total number of fields, and
    // addlevel can raise the number of levels later.
    if (abstractModel::g_model->levels > CVisibilityExplorer::kMaxLevels)
        throw scripts::CScriptException(
            FormatText("CModel::checkVision Vision works on at most 32 levels, the grid has %d",
                       abstractModel::g_model->levels));
    auto* fields = new scripts::CVector();
    // The holder keeps the vector while the search and the wrapping of its fields may still throw;
    // release hands it to the caller at the end. If no field is found, the script gets an empty
    // vector.
    scripts::ValueHolder result(scripts::g_valuePool->newObject(fields));
    for (abstractModel::CField* field :
         sight.CheckVision(x, level, z, direction, radius, halfAngle, unused, watcher, targets))
        fields->pushBack(scripts::g_valuePool->newObject(new CFieldWrapper(field)));
    return result.release();
}

scripts::CValue* CModel::DeleteVision(scripts::ValueList* args) {
    const scripts::ValueList& a = *args;
    const int x = a[0]->toInt(), level = a[1]->toInt(), z = a[2]->toInt();
    const int radius = a[3]->toInt();
    const int watcher = a[4]->toInt();
    const bool targets = a[5]->toBool();
    CVisibilityExplorer& sight = LoadedExplorer(kVisionNotLoaded);
    CheckField(x, level, z);
    CheckWatcher("deleteVision", watcher);
    // Position and radius are passed on as the script gives them; this method does not look up
    // where the watcher stood when its vision was made.
    sight.ClearVision(x, level, z, radius, watcher, targets);
    return scripts::g_valuePool->newNull();
}

// "isseenby", "isshootto", "getwatcherids" and "gettargetids".
scripts::CValue* CModel::WatcherQuery(int id, scripts::ValueList* args) {
    const scripts::ValueList& a = *args;
    const int x = a[0]->toInt(), level = a[1]->toInt(), z = a[2]->toInt();
    // The four queries differ in two ways: which of the field's two sets they read, watchers or
    // targets, and whether they list all numbers or test a single one.
    const bool watchers = id == kIsSeenBy || id == kGetWatcherIds;
    CVisibilityExplorer& sight = LoadedExplorer(watchers ? kWatchersNotLoaded : kTargetsNotLoaded);
    CheckField(x, level, z);
    // The two listing queries must return before a[3] is read, since invoke lets them through with
    // three arguments; only the two tests have a fourth one, the watcher.
    if (id == kGetWatcherIds)
        return NewIntVector(sight.GetWatcherIds(x, level, z));
    if (id == kGetTargetIds)
        return NewIntVector(sight.GetTargetIds(x, level, z));
    const int watcher = a[3]->toInt();
    CheckWatcher(watchers ? "isSeenBy" : "isShootTo", watcher);
    return scripts::g_valuePool->newBool(watchers ? sight.IsSeenBy(x, level, z, watcher)
                                                  : sight.IsShootTo(x, level, z, watcher));
}

// Serves two script methods that trace the same line and differ only in the form of the answer:
// the hit point alone, or a list of the point and the rectangle that was hit.
scripts::CValue* CModel::CheckVisibilityLine(scripts::ValueList* args, bool withRect) {
    const scripts::ValueList& a = *args;
    scripts::CScriptObject* fromObject = a[0]->toObject();
    scripts::CScriptObject* toObject = a[1]->toObject();
    scripts::CScriptObject* ownerObject = a[3]->toObject();
    const GridPoint from = PointOf(*AsVector(fromObject, kBadFrom));
    const GridPoint to = PointOf(*AsVector(toObject, kBadTo));
    const bool sightFlag = a[2]->toBool();
    // An object of another class gives a null owner and no error, unlike in GetThrowInterpolator,
    // which insists on one.
    const auto* owner = dynamic_cast<const abstractModel::CAbstractObject*>(ownerObject);
    CVisibilityExplorer& sight = LoadedExplorer(kVisionNotLoaded);
    // These checks read the size of the global grid, so they have to follow LoadedExplorer, which
    // throws when there is none.
    CheckEndPoint(from);
    CheckEndPoint(to);
    const std::optional<abstractModel::TraceHit> hit = sight.TraceLine(from, to, sightFlag, owner);
    // An unobstructed line gives the null value in both forms, so with the rectangle variant too
    // the script must test for null before it reads entries.
    if (!hit)
        return scripts::g_valuePool->newNull();
    if (!withRect)
        return NewVector(hit->point);
    auto* values = new scripts::ValueList();
    scripts::CValue* list = scripts::g_valuePool->newList(new scripts::CListWrapper(values));
    // The list is held from here on, because creating the vector and the rectangle wrapper may
    // throw. Entries are still added through the raw pointer, which the list wrapper has taken
    // over.
    scripts::ValueHolder result(list);
    values->push_back(NewVector(hit->point));
    // The second entry is present in any case: a hit without a rectangle puts a null value there,
    // so the list has two entries whenever there is a hit.
    values->push_back(hit->rect ? static_cast<scripts::CValue*>(scripts::g_valuePool->newObject(
                                      abstractModel::GameObjectClasses().NewRectWrapper(*hit->rect)))
                                : scripts::g_valuePool->newNull());
    return result.release();
}

scripts::CValue* CModel::CheckThrow(scripts::ValueList* args) {
    const scripts::ValueList& a = *args;
    scripts::CScriptObject* fromObject = a[0]->toObject();
    scripts::CScriptObject* toObject = a[1]->toObject();
    scripts::CScriptObject* directionObject = a[2]->toObject();
    scripts::CScriptObject* ownerObject = a[4]->toObject();
    const GridPoint from = PointOf(*AsVector(fromObject, kBadFrom));
    const GridPoint to = PointOf(*AsVector(toObject, kBadTo));
    // An output argument: its old contents are not read, and the launch direction is written into
    // it below.
    scripts::C3DVector* direction = AsVector(directionObject, kBadTo);
    const float maxSpeed = a[3]->toFloat();
    const auto* owner = dynamic_cast<const abstractModel::CAbstractObject*>(ownerObject);
    const CVisibilityExplorer& sight = LoadedExplorer(kThrowNotLoaded);
    GridPoint launch;
    float speed = 0.0f;
    const bool found = sight.CheckThrow(from, to, launch, speed, maxSpeed, owner);
    // Written whether or not a throw was found, so the script has to look at the returned speed
    // before it uses the vector. The start and target were copied earlier, so the script may even
    // pass one of those vectors as the direction.
    direction->set(launch.x, launch.y, launch.z);
    // A speed of -1 means that no throw was found; otherwise the script gets the speed that goes
    // with the direction.
    return scripts::g_valuePool->newFloat(found ? speed : -1.0f);
}

scripts::CValue* CModel::GetThrowInterpolator(scripts::ValueList* args) {
    const scripts::ValueList& a = *args;
    scripts::CScriptObject* fromObject = a[0]->toObject();
    scripts::CScriptObject* directionObject = a[1]->toObject();
    scripts::CScriptObject* ownerObject = a[3]->toObject();
    const GridPoint from = PointOf(*AsVector(fromObject, kBadFrom));
    const GridPoint direction = PointOf(*AsVector(directionObject, kBadTo));
    // The test below is written as a negation so that NaN is refused along with zero and negative
    // speeds; infinity passes the comparison and needs the second test.
    const float speed = a[2]->toFloat();
    const auto* owner = dynamic_cast<const abstractModel::CAbstractObject*>(ownerObject);
    // The owner is required here, whereas the line and throw checks go on with a null one.
    if (!owner)
        throw scripts::CScriptException("Invalid type of owner parameter, expected CAbstractObject.");
    const CVisibilityExplorer& sight = LoadedExplorer(kThrowNotLoaded);
    // The sampling steps a quarter of a cell at this speed: it must move on.
    if (!(speed > 0.0f) || !std::isfinite(speed))
        throw scripts::CScriptException(
            FormatText("CModel::getThrowInterpolator Invalid speed %f, expected a positive number",
                       static_cast<double>(speed)));
    // The explorer returns a smart pointer; release passes the interpolator's ownership on to the
    // new script value.
    return scripts::g_valuePool->newObject(
        sight.BuildThrowInterpolator(from, direction, speed, owner).release());
}

// The model's mesh as small walls, then a floor for every cell its collision map marks.
scripts::CValue* CModel::CreateRectsFromObject(scripts::ValueList* args) {
    const scripts::ValueList& a = *args;
    scripts::CScriptObject* object = a[0]->toObject();
    graphic::CGrObjectXFile* model = nullptr;
    std::int32_t objectId = 0;
    auto* owner = dynamic_cast<abstractModel::CAbstractObject*>(object);
    // XFileOf fills in both the mesh object and the collision id. Either may be missing, null or
    // 0, and then its half of the work below is skipped. All refusals come before the first
    // rectangle is made, so a refused call adds none.
    if (!object || !owner || !abstractModel::GameObjectClasses().XFileOf(object, model, objectId))
        throw scripts::CScriptException("Invalid type of input object.");
    if (!rectBuilder || !rectBuilder->GetModel())
        throw scripts::CScriptException("Can't build rects. Model isn't loaded.");
    const int samples = a[1]->toInt();
    const bool counts = a[2]->toBool();
    if (model) {
        // A temporary view of the model that lives only as long as the build, so the builder must
        // not hold on to it.
        abstractModel::CXFileSolidMesh mesh(*model);
        rectBuilder->BuildRectsFromMesh(mesh, samples, owner, counts);
    }
    // Id 0 means that the object has no collision map, and a map that is not found is treated the
    // same way: no floors are added and no error is raised.
    const CCollision::CCollisionMap* map = objectId ? CCollision::findCollisionMap(objectId) : nullptr;
    // The bounds of the map are inclusive at both ends, so level0 = level1 = 0 still visits one
    // level. The box may contain unmarked cells, which isSet leaves out.
    if (map)
        for (int level = map->level0; level <= map->level1; ++level)
            for (int z = map->z0; z <= map->z1; ++z)
                for (int x = map->x0; x <= map->x1; ++x)
                    if (map->isSet(x, level, z))
                        rectBuilder->AddCollisionCellRect(x, level, z, owner, counts);
    return scripts::g_valuePool->newNull();
}

// The handlers index the argument list without testing its length, so the count given in each case
// must cover the highest index read: findpath reads a[0] to a[9] and therefore asks for 10.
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
    case kCheckVision:
        checkParamCount(9, args, id);
        return CheckVision(args);
    case kCheckVisibilityLine:
        checkParamCount(4, args, id);
        return CheckVisibilityLine(args, false);
    case kCheckVisibilityLineWithRect:
        checkParamCount(4, args, id);
        return CheckVisibilityLine(args, true);
    case kCreateRectsFromObject:
        checkParamCount(3, args, id);
        return CreateRectsFromObject(args);
    case kIsSeenBy:
    case kIsShootTo:
        checkParamCount(4, args, id);
        return WatcherQuery(id, args);
    case kGetWatcherIds:
    case kGetTargetIds:
        checkParamCount(3, args, id);
        return WatcherQuery(id, args);
    case kDeleteVision:
        checkParamCount(6, args, id);
        return DeleteVision(args);
    case kCheckThrow:
        checkParamCount(5, args, id);
        return CheckThrow(args);
    case kGetThrowInterpolator:
        checkParamCount(4, args, id);
        return GetThrowInterpolator(args);
    // The engines are kept, since the new level is added to the same grid object. Without a grid
    // the call does nothing.
    case kAddLevel:
        checkParamCount(0, args, id);
        abstractModel::AddModelLevel();
        return scripts::g_valuePool->newNull();
    // The engines are not dropped here; with no global grid their accessors return null, and path
    // and vision calls report a missing model until the next load or create.
    case kDestroy:
        checkParamCount(0, args, id);
        abstractModel::DeleteModel();
        return scripts::g_valuePool->newNull();
    // Numbers that are not listed above belong to the base class, which registers its own methods
    // at the end of registerMethods.
    default:
        return scripts::CScriptObject::invoke(id, args);
    }
}

// The names are registered in lower case, while the error texts use mixed case, as in findPath.
// The order of the calls carries no meaning, but each number must have its case in invoke, or the
// call falls through to the base class.
void CModel::registerMethods() {
    registerMethod("load", kLoad);
    registerMethod("save", kSave);
    registerMethod("create", kCreate);
    registerMethod("findpath", kFindPath);
    registerMethod("precomputecost", kPreComputeCost);
    registerMethod("getcostto", kGetCostTo);
    registerMethod("getfield", kGetField);
    registerMethod("checkvision", kCheckVision);
    registerMethod("checkvisibilityline", kCheckVisibilityLine);
    registerMethod("createrectsfromobject", kCreateRectsFromObject);
    registerMethod("addlevel", kAddLevel);
    registerMethod("isseenby", kIsSeenBy);
    registerMethod("getwatcherids", kGetWatcherIds);
    registerMethod("deletevision", kDeleteVision);
    registerMethod("checkthrow", kCheckThrow);
    registerMethod("getthrowinterpolator", kGetThrowInterpolator);
    registerMethod("destroy", kDestroy);
    registerMethod("isshootto", kIsShootTo);
    registerMethod("gettargetids", kGetTargetIds);
    registerMethod("checkvisibilitylinewithrect", kCheckVisibilityLineWithRect);
    scripts::CScriptObject::registerMethods();
}

} // namespace game
