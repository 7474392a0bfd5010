/*
 * Handles the ownership, bounds, tint and copying of a model made of frames. The object owns its
 * animator and its top-level frames, and hands its world matrix and colour down to them in
 * UpdateBounds and SetColor. CopyTo gives a target its own animator and frames, built frame by
 * frame from this object's.
 */
#include "scene/gr_object_xfile.h"

namespace graphic {

CGrObjectXFile::~CGrObjectXFile() {
    // Only the list: the frame animators belong to the frames.
    delete m_animator;
    // Cleared before the frames go, so GetAnimator() answers null during their destruction instead
    // of a deleted object.
    m_animator = nullptr;
    for (CGrObjectXFileFrame* frame : m_frames)
        delete frame;
    m_frames.clear();
}

void CGrObjectXFile::UpdateBounds() {
    // The base runs first, so the frames take the world matrix as it leaves it.
    CGrObjectBase::UpdateBounds();
    for (CGrObjectXFileFrame* frame : m_frames)
        frame->UpdateWorldMatrixFrom(m_worldMatrix);
}

std::string CGrObjectXFile::GetFolder() const {
    // Only backslashes count: "data\model\a.x" gives "data\model\", while a path with forward
    // slashes alone gives an empty string.
    const std::size_t slash = m_fileName.rfind('\\');
    return slash == std::string::npos ? std::string() : m_fileName.substr(0, slash + 1);
}

void CGrObjectXFile::SetColor(float r, float g, float b, float a) {
    m_color = {r, g, b, a};
    for (CGrObjectXFileFrame* frame : m_frames)
        frame->ApplyObjectColor(m_color);
}

std::uint32_t CGrObjectXFile::GetMeshFVF() const {
    if (m_frames.empty() || !m_frames.front()->GetMesh())
        return 0;
    return m_frames.front()->GetMesh()->GetFVF();
}

void CGrObjectXFile::CopyTo(CGrObjectXFile* target) {
    for (int k = 0; k < 8; ++k)
        target->m_corners[k] = m_corners[k];
    for (int k = 0; k < 6; ++k)
        target->m_planes[k] = m_planes[k];
    target->m_fileName = m_fileName;
    target->m_color = m_color;
    target->m_secondFlag = m_secondFlag;
    target->m_boxMin = m_boxMin;
    target->m_boxMax = m_boxMax;
    target->m_position = m_position;
    target->m_boundsDirty = m_boundsDirty;
    target->m_lightmapStage = m_lightmapStage;
    target->m_changed = m_changed;
    target->m_rotation = m_rotation;
    target->m_scale = m_scale;
    target->m_shaderName = m_shaderName;
    target->m_inView = m_inView;
    target->m_worldMatrix = m_worldMatrix;
    target->m_keepOrientation = m_keepOrientation;
    target->m_shadowFlag = m_shadowFlag;
    target->m_volumeFlag = m_volumeFlag;
    target->m_shown = true;
    delete target->m_animator;
    // In place before the frames are built, because each one receives the target and can reach its
    // animator through it.
    target->m_animator = new CGrObjectXFileAnimator();
    for (CGrObjectXFileFrame* frame : m_frames) {
        auto* copy = new CGrObjectXFileFrame(frame->GetName(), target, nullptr);
        frame->CopyTo(copy);
        // Frames are appended, so the target should arrive without any.
        target->m_frames.push_back(copy);
    }
    // The copy's shadow meshes are placed by its own volume frames.
    if (m_volumeFlag)
        for (CGrObjectXFileFrame* frame : target->m_frames)
            frame->AttachShadowVolumes(target);
}

} // namespace graphic
