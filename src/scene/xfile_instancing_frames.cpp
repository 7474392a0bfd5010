/*
 * Lets instancing code work with X-file objects through generic object pointers. CollectFrames
 * takes a whole object and flattens its frame trees; the other methods each take a single frame,
 * such as one from that list. The type tag is checked before each downcast, so null or an object
 * of another type yields no frames, false, an identity matrix or no action.
 */
#include "scene/xfile_instancing_frames.h"

#include "scene/gr_object_xfile.h"

namespace graphic {

namespace {

// The static_cast checks nothing itself; the type tag is what makes it valid.
CGrObjectXFileFrame* AsFrame(CGroupableObject* object) {
    return object && object->GetType() == OBJECT_XFILE_FRAME ? static_cast<CGrObjectXFileFrame*>(object)
                                                             : nullptr;
}

// Parents come before their children: a frame A with children B and D, where B has child C, is
// listed as A, B, C, D.
void Walk(CGrObjectXFileFrame* frame, std::vector<CGroupableObject*>& frames) {
    frames.push_back(frame);
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        Walk(child, frames);
}

} // namespace

CXFileInstancingFrames& XFileInstancingFrames() {
    static CXFileInstancingFrames frames;
    return frames;
}

void CXFileInstancingFrames::CollectFrames(CGroupableObject* object, std::vector<CGroupableObject*>& frames) {
    if (!object || object->GetType() != OBJECT_XFILE)
        return;
    // Frames are appended, so what the caller already has in the list stays.
    for (CGrObjectXFileFrame* frame : static_cast<CGrObjectXFile*>(object)->GetFrames())
        Walk(frame, frames);
}

bool CXFileInstancingFrames::Describe(CGroupableObject* object, FrameInfo& info) {
    CGrObjectXFileFrame* frame = AsFrame(object);
    if (!frame)
        return false;
    info.materialCount = frame->GetMaterialCount();
    info.mesh = frame->GetMesh();
    info.hasTextures = info.materialCount > 0;
    // Record 1 is read only when there is a material. A frame with several is still described by
    // this one record's texture and, below, its colour.
    info.texture = info.hasTextures ? frame->GetMaterialRecord(1)->texture : nullptr;
    info.lightmap = frame->m_lightmapTexture;
    // This is a pointer into the coordinate buffer, not a copy, so it is good only while that
    // buffer lives.
    info.lightmapCoords = frame->m_lightmapCoordinates
                              ? reinterpret_cast<const float*>(frame->m_lightmapCoordinates->Data())
                              : nullptr;
    info.name = frame->GetName();
    info.meshCacheName = frame->GetMeshName();
    info.alpha = frame->m_alpha;
    frame->GetCenter(&info.boxCenter);
    // Without an owner the owner fields keep what the caller put in them, as the colour fields do
    // without materials.
    if (CGrObjectXFile* owner = frame->GetOwner()) {
        info.ownerShader = owner->GetShaderName();
        info.ownerDoNotBatch = owner->m_noBatching;
        info.ownerOwnPosition = owner->m_floorFromPosition;
        info.ownerPosition = owner->GetPosition();
    }
    if (info.hasTextures) {
        const plat::gfx::ColorValue& c = frame->GetMaterialRecord(1)->color;
        info.hasColor = true;
        info.color[0] = c.r;
        info.color[1] = c.g;
        info.color[2] = c.b;
        info.color[3] = c.a;
    }
    return true;
}

void CXFileInstancingFrames::UpdateWorldMatrix(CGroupableObject* object) {
    if (CGrObjectXFileFrame* frame = AsFrame(object))
        frame->UpdateWorldMatrix();
}

// Returns the matrix as last stored; call UpdateWorldMatrix first when the frame may have moved.
plat::math::Matrix CXFileInstancingFrames::GetWorldMatrix(CGroupableObject* object) {
    CGrObjectXFileFrame* frame = AsFrame(object);
    return frame ? frame->m_worldMatrix : plat::math::MatrixIdentity();
}

void CXFileInstancingFrames::SetBatch(CGroupableObject* object, CInstancingBatch* batch) {
    if (CGrObjectXFileFrame* frame = AsFrame(object))
        frame->m_instancingBatch = batch;
}

} // namespace graphic
