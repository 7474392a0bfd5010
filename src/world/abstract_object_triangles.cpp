/*
 * Turns field notifications into changes of the carried mesh, each handler doing nothing once the
 * mesh is null.
 */
#include "world/abstract_object_triangles.h"

#include "renderer/graphic.h"
#include "world/model.h"

namespace abstractModel {

CAbstractObjectTriangles::~CAbstractObjectTriangles() {
    if (mesh && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(mesh);
    mesh = nullptr;
}

void CAbstractObjectTriangles::onFieldVisibilityChanged(float visibility, CField* field) {
    if (field && field->FindObjectByType(kKeepsTerrainColorType))
        return;
    if (!mesh)
        return;
    // Visibility becomes a grey level, 0.5 giving (0.5, 0.5, 0.5), and the mesh's alpha is carried
    // over.
    const plat::gfx::ColorValue color = mesh->GetColor();
    mesh->SetColor(visibility, visibility, visibility, color.a);
}

void CAbstractObjectTriangles::onFieldEnabled(bool enabled) {
    if (mesh)
        mesh->m_shown = enabled;
}

} // namespace abstractModel
