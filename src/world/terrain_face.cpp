// The terrain's script methods and its reaction to a change of quality.
#include "world/terrain.h"

#include "core/string_helpers.h"
#include "world/game_object_classes.h"
#include "world/terrain_shadows.h"

namespace game {

namespace {

// Gives scripts access to the terrain: registerMethods ties lower-case names to the ids here, and
// invoke switches on an id, converts the arguments, calls the matching terrain method and wraps
// the result in a value from the shared pool. The six part-file ids go on to LoadPart and
// SavePart, which take a short and a long argument list. Calls that replace or merge heights
// subdivide before they build meshes, because the meshes are made from the subdivided heights. A
// change of the quality property goes through the same two steps without a script call.
enum MethodId {
    kSetTexture = 700001,
    kGetOrientation = 700002,
    kSetOrientation = 700003,
    kGetFloorY = 700004,
    kSave = 700005,
    kLoad = 700006,
    kGenerate = 700007,
    kRaise = 700008,
    kLower = 700009,
    kUpdate = 700010,
    kBuildRects = 700011,
    kMerge = 700012,
    kSetBorder = 700013,
    kExport = 700014,
    kCreateFloor = 700015,
    kRemoveFloor = 700016,
    kGetTexture = 700017,
    kLoadPartPoints = 700018,
    kSavePartPoints = 700019,
    kLoadPartTextures = 700020,
    kSavePartTextures = 700021,
    kRebuild = 700022,
    kSmooth = 700023,
    kUpdateLinks = 700024,
    kLoadPartFlags = 700025,
    kSavePartFlags = 700026,
    kGetTerrainY = 700027,
    kGetFlag = 700028,
    kSetFlag = 700029,
};

// Neither this nor Float and Text checks args or the index, so the argument count has to be
// checked before any of them is used.
int Int(scripts::ValueList* args, std::size_t i) {
    return (*args)[i]->toInt();
}
float Float(scripts::ValueList* args, std::size_t i) {
    return (*args)[i]->toFloat();
}
std::string Text(scripts::ValueList* args, std::size_t i) {
    return (*args)[i]->toString();
}

// One part-file method with the longer of its two accepted argument counts; the shorter is 1 for
// all of them.
struct PartMethod {
    int id;
    const char* name; // as the count message writes it
    int longCount;
};

// The long counts add up from the file plus what follows it: base (3) and direction (1) give 5 for
// textures, keepBase makes 6 for points and flags, and the six box numbers of the writers make 7.
constexpr PartMethod kPartMethods[] = {
    {kLoadPartPoints, "loadPartPoints", 6},     {kSavePartPoints, "savePartPoints", 7},
    {kLoadPartTextures, "loadPartTextures", 5}, {kSavePartTextures, "savePartTextures", 7},
    {kLoadPartFlags, "loadPartFlags", 6},       {kSavePartFlags, "savePartFlags", 7},
};

// invoke passes only the six ids of the table, so the search finds its entry; the return after the
// loop merely gives the function a valid reference on every path.
const PartMethod& PartMethodOf(int id) {
    for (const PartMethod& m : kPartMethods)
        if (m.id == id)
            return m;
    return kPartMethods[0];
}

} // namespace

// The part-file readers: the input file alone (the whole terrain from the origin) or with the
// base, the direction and, for points and flags, keepBase.
scripts::CValue* CTerrain::LoadPart(int id, scripts::ValueList* args) {
    const PartMethod& method = PartMethodOf(id);
    // A null list counts as 0 and is refused below, before args is dereferenced.
    const int count = args ? static_cast<int>(args->size()) : 0;
    // Counts between the two forms are refused as well: 6 arguments fit points and flags but not
    // textures.
    if (count != 1 && count != method.longCount)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for method %s.%s needed 1 or %d found:%i", GetClassName(),
                       method.name, method.longCount, count));
    CParser* reader = abstractModel::GameObjectClasses().TextReaderOf((*args)[0]->toObject());
    if (!reader)
        throw scripts::CScriptException("Invalid type of from parameter, expected CInputFile.");
    // The short form reads from the origin with direction 1; the long form takes x, level, z and
    // direction from arguments 1 to 4.
    const bool whole = count == 1;
    const int x0 = whole ? 0 : Int(args, 1), level0 = whole ? 0 : Int(args, 2), z0 = whole ? 0 : Int(args, 3);
    const int direction = whole ? 1 : Int(args, 4);
    // The order of these tests matters: argument 5 exists only in the long form for points and
    // flags, so it must not be touched in the other cases.
    const bool keepBase = !whole && id != kLoadPartTextures && (*args)[5]->toBool();
    // Only the point reader is also told whether the whole terrain is meant; the other two see
    // just the base and direction.
    if (id == kLoadPartPoints)
        LoadPartPoints(*reader, x0, level0, z0, direction, keepBase, whole);
    else if (id == kLoadPartTextures)
        LoadPartTextures(*reader, x0, level0, z0, direction);
    else
        LoadPartFlags(*reader, x0, level0, z0, direction, keepBase);
    return scripts::g_valuePool->newNull();
}

// The part-file writers: the output file alone (the whole terrain) or with the box.
scripts::CValue* CTerrain::SavePart(int id, scripts::ValueList* args) {
    const PartMethod& method = PartMethodOf(id);
    const int count = args ? static_cast<int>(args->size()) : 0;
    if (count != 1 && count != method.longCount)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for method %s.%s needed 1 or %d found:%i", GetClassName(),
                       method.name, method.longCount, count));
    scripts::CScriptObject* file = (*args)[0]->toObject();
    const abstractModel::CGameObjectClasses& classes = abstractModel::GameObjectClasses();
    if (!file || !classes.IsOutputFile(file))
        throw scripts::CScriptException("Invalid type of from parameter, expected COutputFile.");
    const bool whole = count == 1;
    // The box defaults to the origin and the terrain's own extents, in the order x, level, z used
    // for the arguments; the long form overwrites all six numbers from arguments 1 to 6.
    int box[6] = {0, 0, 0, X, levels, Z};
    if (!whole)
        for (std::size_t i = 0; i < 6; ++i)
            box[i] = Int(args, i + 1);
    // The text is put together in memory and handed to the file in one call, so an exception while
    // it is being made leaves the file unwritten.
    std::string text;
    if (id == kSavePartPoints)
        SavePartPoints(text, box[0], box[1], box[2], box[3], box[4], box[5]);
    else if (id == kSavePartTextures)
        SavePartTextures(text, box[0], box[1], box[2], box[3], box[4], box[5]);
    else
        SavePartFlags(text, box[0], box[1], box[2], box[3], box[4], box[5]);
    classes.WriteText(file, text);
    return scripts::g_valuePool->newNull();
}

// Does nothing while the object is still being constructed or before there are heights to
// subdivide. The name is compared in lower case, so scripts may spell it in any case.
void CTerrain::onPropertySet(const std::string& name, scripts::CValue*) {
    if (constructing || ToLower(name) != "quality" || !HasPoints())
        return;
    FreeSubdivision();
    // Needed before BuildMeshes, which subdivides only when no subdivision exists and would
    // otherwise reuse one cut for another quality.
    Subdivide();
    BuildMeshes(-1, -1, -1);
}

scripts::CValue* CTerrain::invoke(int id, scripts::ValueList* args) {
    scripts::CValuePool* pool = scripts::g_valuePool;
    // Used by the methods with optional arguments, which check the count themselves; the others
    // leave that to checkParamCount.
    const int count = args ? static_cast<int>(args->size()) : 0;
    switch (id) {
    case kSetTexture:
        checkParamCount(4, args, id);
        SetTexture(Int(args, 0), Int(args, 1), Int(args, 2), Text(args, 3));
        return pool->newNull();
    case kGetOrientation:
        checkParamCount(3, args, id);
        return pool->newInt(GetOrientation(Int(args, 0), Int(args, 1), Int(args, 2)));
    case kSetOrientation:
        checkParamCount(4, args, id);
        SetOrientation(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3));
        return pool->newNull();
    case kSave:
        checkParamCount(1, args, id);
        Save(Text(args, 0));
        return pool->newNull();
    case kLoad: {
        checkParamCount(2, args, id);
        // Both arguments are converted before Load frees the old terrain, so a failing conversion
        // leaves it as it was.
        const std::string name = Text(args, 0);
        const bool build = (*args)[1]->toBool();
        Load(name, false);
        // The subdivision is renewed even when no meshes are wanted, so that later height queries
        // and builds do not meet the previous terrain's sub-points.
        Subdivide();
        if (build)
            BuildMeshes(-1, -1, -1);
        return pool->newNull();
    }
    case kGenerate: {
        if (count != 4 && count != 5)
            throw scripts::CScriptException(
                FormatText("Invalid parameter count for method %s.generate needed 4 or 5 found:%i",
                           GetClassName(), count));
        const int sizeX = Int(args, 0), levelCount = Int(args, 1), sizeZ = Int(args, 2);
        const std::string texture = Text(args, 3);
        // The fifth argument is optional and counts as false when left out; the count test keeps
        // it from being read then. No meshes are built here in either case.
        const bool subdivide = count == 5 && (*args)[4]->toBool();
        Generate(sizeX, levelCount, sizeZ, texture);
        if (subdivide)
            Subdivide();
        return pool->newNull();
    }
    case kRaise:
        checkParamCount(3, args, id);
        Raise(Int(args, 0), Int(args, 1), Float(args, 2));
        return pool->newNull();
    case kLower:
        checkParamCount(3, args, id);
        Lower(Int(args, 0), Int(args, 1), Float(args, 2));
        return pool->newNull();
    case kUpdate:
        checkParamCount(0, args, id);
        UpdateMaterials();
        return pool->newNull();
    case kMerge: {
        checkParamCount(1, args, id);
        // Merging keeps the present grid and overwrites only the fields found in the file, whose
        // old meshes Load removes; the full build below then makes meshes for the combined
        // terrain.
        Load(Text(args, 0), true);
        Subdivide();
        BuildMeshes(-1, -1, -1);
        CTerrainShadows::deleteAllShadows();
        return pool->newNull();
    }
    case kBuildRects:
        checkParamCount(1, args, id);
        BuildRects(Int(args, 0));
        return pool->newNull();
    case kLoadPartPoints:
    case kLoadPartTextures:
    case kLoadPartFlags:
        return LoadPart(id, args);
    case kSavePartPoints:
    case kSavePartTextures:
    case kSavePartFlags:
        return SavePart(id, args);
    case kSetBorder:
        checkParamCount(3, args, id);
        SetBorder(Float(args, 0), Float(args, 1), Text(args, 2));
        return pool->newNull();
    case kExport: {
        if (count != 1 && count != 7)
            throw scripts::CScriptException(
                FormatText("Invalid parameter count for method %s.export needed 1 or 7 found:%i",
                           GetClassName(), count));
        const std::string name = Text(args, 0);
        // With the name alone the box runs from the origin to the terrain's extents, as in
        // SavePart.
        scripts::ValueList* objects = count == 1 ? Export(name, 0, 0, 0, X, levels, Z)
                                                 : Export(name, Int(args, 1), Int(args, 2), Int(args, 3),
                                                          Int(args, 4), Int(args, 5), Int(args, 6));
        return pool->newList(new scripts::CListWrapper(objects));
    }
    case kCreateFloor:
        checkParamCount(4, args, id);
        CreateFloor(Int(args, 0), Int(args, 1), Int(args, 2), Text(args, 3));
        return pool->newNull();
    case kRemoveFloor:
        checkParamCount(3, args, id);
        RemoveFloor(Int(args, 0), Int(args, 1), Int(args, 2));
        return pool->newNull();
    case kGetTexture:
        checkParamCount(3, args, id);
        return pool->newString(GetTextureCell(Int(args, 0), Int(args, 1), Int(args, 2)).name);
    case kRebuild:
        checkParamCount(0, args, id);
        Subdivide();
        BuildMeshes(-1, -1, -1);
        return pool->newNull();
    case kSmooth:
        checkParamCount(0, args, id);
        // Only the sub-points are computed again; existing meshes hold their own vertices and keep
        // their shape until they are built anew, which "rebuild" does in the same call.
        Subdivide();
        return pool->newNull();
    case kUpdateLinks:
        checkParamCount(0, args, id);
        UpdateLinks();
        return pool->newNull();
    case kGetTerrainY:
        checkParamCount(3, args, id);
        return pool->newFloat(GetTerrainY(Float(args, 0), Int(args, 1), Float(args, 2)));
    case kGetFlag:
        checkParamCount(3, args, id);
        return pool->newInt(GetFlag(Int(args, 0), Int(args, 1), Int(args, 2)));
    case kSetFlag:
        checkParamCount(4, args, id);
        // Only the low eight bits of the number are kept: 255 stays 255, while 256 becomes 0.
        SetFieldFlag(Int(args, 0), Int(args, 1), Int(args, 2), static_cast<std::uint8_t>(Int(args, 3)));
        return pool->newNull();
    default:
        // "getfloory" is registered but answered by the base, with its unknown-id error.
        return scripts::CScriptObject::invoke(id, args);
    }
}

// A new method needs an id, a line here and a case in invoke; without the case the call ends in
// the base class.
void CTerrain::registerMethods() {
    registerMethod("settexture", kSetTexture);
    registerMethod("getorientation", kGetOrientation);
    registerMethod("setorientation", kSetOrientation);
    registerMethod("getfloory", kGetFloorY);
    registerMethod("getterrainy", kGetTerrainY);
    registerMethod("save", kSave);
    registerMethod("load", kLoad);
    registerMethod("generate", kGenerate);
    registerMethod("raise", kRaise);
    registerMethod("lower", kLower);
    registerMethod("update", kUpdate);
    registerMethod("buildrects", kBuildRects);
    registerMethod("merge", kMerge);
    registerMethod("setborder", kSetBorder);
    registerMethod("export", kExport);
    registerMethod("createfloor", kCreateFloor);
    registerMethod("removefloor", kRemoveFloor);
    registerMethod("gettexture", kGetTexture);
    registerMethod("loadpartpoints", kLoadPartPoints);
    registerMethod("savepartpoints", kSavePartPoints);
    registerMethod("loadparttextures", kLoadPartTextures);
    registerMethod("saveparttextures", kSavePartTextures);
    registerMethod("rebuild", kRebuild);
    registerMethod("smooth", kSmooth);
    registerMethod("updatelinks", kUpdateLinks);
    registerMethod("loadpartflags", kLoadPartFlags);
    registerMethod("savepartflags", kSavePartFlags);
    registerMethod("getflag", kGetFlag);
    registerMethod("setflag", kSetFlag);
    // The base class adds its own methods too, and invoke's default branch passes their ids back
    // to it.
    scripts::CScriptObject::registerMethods();
}

} // namespace game
