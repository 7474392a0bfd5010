// The calculator's life cycle: registration, the steps of a calculation and its log.
#include "scene/radiosity.h"

#include "core/core.h"
#include "scene/gr_object_triangles.h"
#include "scene/gr_object_xfile.h"

#include <algorithm>

namespace graphic {

CRadiosity* g_radiosity = nullptr;

namespace {

struct RadiosityConfig {
    std::int32_t lightmapDetail = 1;
};
constexpr config::Setting<RadiosityConfig> kRadiosityConfig[] = {
    {"LightmapDetail", &RadiosityConfig::lightmapDetail, config::Missing::KeepsDefault},
};

// The faces a terrain frame's mesh has when the terrain builder made it.
constexpr std::uint32_t kTerrainFaceCount = 7200;

// Only addresses are compared, so the item is not dereferenced. A list of a derived type matches a
// base pointer only while the base part starts at the same address.
template <typename T> void EraseAll(std::vector<T*>& list, const void* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

CRadiosity::CRadiosity() {
    if (config::g_config)
        m_settings.LightmapDetail = config::ReadSettings(*config::g_config, kRadiosityConfig).lightmapDetail;
}

CRadiosity::~CRadiosity() {
    m_faces.clear();
    m_faceIndex = 0;
    ClearObjects();
    FreeRayTree(m_rayTreeRoot);
    if (g_radiosity == this)
        g_radiosity = nullptr;
}

// A null or already registered object is ignored, so a second call with another size does not
// change m_lightmapSize. IsTerrainObject is called for its side effect of adding the frame to
// m_terrainList; terrain is registered in m_objects as well.
void CRadiosity::AddObject(CGrObjectBase* object, std::int32_t size) {
    if (!object || std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end())
        return;
    IsTerrainObject(object, true);
    m_objects.push_back(object);
    object->m_lightmapSize = size;
}

void CRadiosity::ClearObjects() {
    m_objects.clear();
    m_terrainList.clear();
}

bool CRadiosity::IsTerrainObject(CGrObjectBase* object, bool append) {
    if (!m_settings.DetectTerrain || !object || object->GetType() != OBJECT_XFILE)
        return false;
    // The type test above makes this cast valid, so it has to stay first.
    const auto& frames = static_cast<CGrObjectXFile*>(object)->GetFrames();
    if (frames.size() != 1)
        return false;
    CGrObjectXFileFrame* frame = frames.front();
    const bool terrain = frame->GetName() == "terrain" ||
                         (frame->GetMesh() && frame->GetMesh()->GetNumFaces() == kTerrainFaceCount);
    if (terrain && append)
        m_terrainList.push_back(frame);
    return terrain;
}

// Faces of the object stay in m_faces with a null owner, which keeps the positions of the others
// unchanged. m_terrainList holds frames and is left to ForgetFrame.
void CRadiosity::ForgetObject(CGrObjectBase* object) {
    EraseAll(m_objects, object);
    EraseAll(m_triangleList, object);
    for (LightmapFace& face : m_faces)
        if (face.owner == object)
            face.owner = nullptr;
}

void CRadiosity::ForgetFrame(CGrObjectXFileFrame* frame) {
    EraseAll(m_terrainList, frame);
    EraseAll(m_mergeList, frame);
    for (LightmapFace& face : m_faces)
        if (face.frame == frame)
            face.frame = nullptr;
}

// Does nothing without an open log, so Calculate still runs when the file cannot be created.
void CRadiosity::Log(const std::string& line) {
    if (m_log)
        std::fprintf(m_log, "%s\n", line.c_str());
}

// Each run starts from an empty face list and overwrites the previous log. The ray tree is built
// after the faces are collected and freed only after the terrain pass, and the statistics are
// written before the log is closed and m_stats is cleared. The result is 0 in every case.
int CRadiosity::Calculate(bool shadows) {
    const std::string logName = FormatText("%s.%s", "ligthmaps", "log");
    m_log = std::fopen(logName.c_str(), "w");
    Log("Lightmap log created.");
    Log(FormatText("Calculating lightmaps for %d objects.", static_cast<int>(m_objects.size())));
    m_faces.clear();
    m_faceIndex = 0;
    CollectFaces();
    BuildRayTree();
    CalculateObjects(shadows);
    AssembleLightmaps();
    CalculateTerrain(shadows);
    FreeRayTree(m_rayTreeRoot);
    WriteLightmapStats();
    if (m_log) {
        Log("Lightmap log closed.");
        std::fclose(m_log);
        m_log = nullptr;
    }
    m_stats.clear();
    m_faces.clear();
    m_faceIndex = 0;
    return 0;
}

} // namespace graphic
