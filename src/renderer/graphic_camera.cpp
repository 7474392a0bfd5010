// The camera: orbit and look-at, projections, the frustum, projection of points, the mouse ray
// and screenshots.
#include "core/console.h"
#include "platform/gfx/texture_io.h"
#include "renderer/fog_of_war.h"
#include "renderer/graphic_private.h"
#include "renderer/shader_manager.h"
#include "renderer/texture_manager.h"

#include <cmath>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
using math::Vector3;

// Keeps the camera state and turns it into the view and projection matrices, the frustum and the
// conversions between world and screen points. The setters store their value and call
// UpdateCamera, which derives the eye from the orbit, sends the matrices to the device and the fog
// of war, and finishes with UpdateFrustum. SetCameraLookAt takes the eye directly instead. While a
// frame is being drawn both only record the request in m_deferredCamera, so one frame keeps one
// camera. The projection and mouse ray methods just read the current matrices and viewport.
void CGraphicImpl::SetCameraTarget(float x, float y, float z) {
    m_target = {x, y, z};
    UpdateCamera();
}

void CGraphicImpl::SetCameraOrbit(float r, float a, float b) {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // distances; UpdateCamera divides by this value.
    if (!(r > 0))
        return;
    m_orbitDistance = r;
    m_elevation = a;
    m_azimuth = b;
    // Keeps the field of view while the distance changes.
    m_viewHeight = std::tan(m_verticalFov / 2.0f) * 2.0f * r;
    UpdateCamera();
}

// The height is measured at the distance of the target, so UpdateCamera derives both fields of
// view from it.
void CGraphicImpl::SetViewHeight(float h) {
    if (!(h > 0))
        return;
    m_viewHeight = h;
    UpdateCamera();
}

void CGraphicImpl::SetFarViewPlane(float f) {
    m_farPlane = f;
    UpdateCamera();
}

void CGraphicImpl::SetNearViewPlane(float n) {
    m_nearPlane = n;
    UpdateCamera();
}

void CGraphicImpl::SetPerspectiveProjection() {
    m_projectionMode = 0;
    // The billboards of the scene are re-aimed here once the render groups exist.
    UpdateCamera();
}

void CGraphicImpl::SetIsometricProjection() {
    m_projectionMode = 1;
    UpdateCamera();
}

static float Aspect(const gfx::SurfaceDesc& desc) {
    // Before the device exists the screen has no size; a square keeps the matrices finite.
    return desc.height ? static_cast<float>(desc.width) / static_cast<float>(desc.height) : 1.0f;
}

void CGraphicImpl::UpdateCamera() {
    if (m_inFrame) {
        // The setters have already stored their values, so a flag is enough here. The field holds
        // one request: a later one replaces an earlier one.
        m_deferredCamera = 1;
        return;
    }
    const float r = m_orbitDistance, a = m_elevation, b = m_azimuth;
    // The angles are in radians. With r = 10 and both angles 0 the eye is at the target plus (10,
    // 0, 0); b = pi/2 moves it to plus (0, 0, 10), and a raises it along y.
    m_eye.x = std::cos(b) * (std::cos(a) * r) + m_target.x;
    m_eye.y = std::sin(a) * r + m_target.y;
    m_eye.z = std::sin(b) * (std::cos(a) * r) + m_target.z;
    m_lookAt = m_target;
    m_view = math::MatrixLookAtLH(m_eye, m_lookAt, {0, 1, 0});
    float aspect = Aspect(m_backBufferDesc);
    m_viewDirection = m_lookAt - m_eye;
    m_horizontalFov = 2.0f * std::atan((m_viewHeight * aspect) / (2.0f * r));
    // The inverse of the formula in SetCameraOrbit. At distance 10 a height of 20 gives 2 *
    // atan(1), 90 degrees; moving to distance 20 makes the height 40 and the angle stays 90.
    m_verticalFov = 2.0f * std::atan(m_viewHeight / (2.0f * r));
    m_cameraChanged = 1;
    // The orthographic branch ignores m_nearPlane: its depth range starts 5 units behind the eye,
    // so geometry there is still kept.
    if (m_projectionMode == 0)
        m_projection = math::MatrixPerspectiveFovLH(m_verticalFov, aspect, m_nearPlane, m_farPlane);
    else
        m_projection = math::MatrixOrthoLH(m_viewHeight * aspect, m_viewHeight, -5.0f, m_farPlane);
    // Before the device exists the matrices are still computed; InitDeviceResources calls this
    // method again to send them.
    if (m_device) {
        m_device->SetTransform(gfx::TS_VIEW, &m_view);
        m_device->SetTransform(gfx::TS_PROJECTION, &m_projection);
    }
    if (g_fogOfWar && g_fogOfWar->IsFogOfWarActive())
        g_fogOfWar->SetFogOfWarTransforms(m_view);
    UpdateFrustum();
}

// Uses the vertical field of view left by the last UpdateCamera and leaves the orbit distance and
// angles alone.
void CGraphicImpl::SetCameraLookAt(const Vector3& eye, const Vector3& target) {
    if (m_inFrame) {
        m_deferredCamera = 2;
        // Copied because the arguments are references that may not outlive the call.
        m_deferredEye = eye;
        m_deferredTarget = target;
        return;
    }
    m_eye = eye;
    m_lookAt = target;
    m_view = math::MatrixLookAtLH(m_eye, m_lookAt, {0, 1, 0});
    m_projection =
        math::MatrixPerspectiveFovLH(m_verticalFov, Aspect(m_backBufferDesc), m_nearPlane, m_farPlane);
    if (m_device) {
        m_device->SetTransform(gfx::TS_VIEW, &m_view);
        m_device->SetTransform(gfx::TS_PROJECTION, &m_projection);
    }
    if (g_fogOfWar && g_fogOfWar->IsFogOfWarActive())
        g_fogOfWar->SetFogOfWarTransforms(m_view);
    UpdateFrustum();
    m_projectionMode = 0;
    // The next UpdateCamera therefore orbits round the place where this eye stood.
    m_target = m_eye;
    m_cameraChanged = 1;
}

Vector3 CGraphicImpl::GetSortDirection() const {
    // An exactly zero vector means that no sort direction is set. The fallback is not normalised.
    if (m_sortDirection.x != 0 || m_sortDirection.y != 0 || m_sortDirection.z != 0)
        return m_sortDirection;
    return m_viewDirection;
}

void CGraphicImpl::UpdateFrustum() {
    // Corners of the clip volume, with depth from 0 to 1. Bit 0 of the index picks x, bit 1 y and
    // bit 2 depth, so corner 5 is (1, -1, 1) and corners 0 to 3 are the near ones.
    const Vector3 clip[8] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
                             {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
    math::Matrix inverse;
    // A singular matrix (the eye on the target) leaves the previous inverse, as documented.
    math::MatrixInverse(&inverse, nullptr, m_view * m_projection);
    for (int i = 0; i < 8; ++i)
        m_frustum.corners[i] = math::Vec3TransformCoord(clip[i], inverse);
    // Near, far, left, right, top, bottom.
    ComputeBoxPlanes(m_frustum.corners, m_frustum.planes);
}

void CGraphicImpl::SetShaderTransforms(const math::Matrix& world) {
    if (m_device)
        m_device->SetTransform(gfx::TS_WORLD, &world);
    // The device got view and projection from the camera methods, while an effect needs their
    // product handed over with each world matrix.
    if (g_shaderManager) {
        g_shaderManager->SetActiveEffectMatrix("WORLD", world);
        g_shaderManager->SetActiveEffectMatrix("VIEWPROJECTION", m_view * m_projection);
    }
}

math::Vector2 CGraphicImpl::Project3DPoint(const Vector3& point) const {
    math::Matrix world = math::MatrixIdentity();
    Vector3 p = math::Vec3Project(point, m_viewport, &m_projection, &m_view, &world);
    return {p.x, p.y};
}

// Scales to a virtual screen of 1024 by 768: on a 1920 by 1080 back buffer the pixel (960, 540)
// becomes (512, 384). Needs the screen size from ReadBackBufferDesc.
math::Vector2 CGraphicImpl::Project3DPointVirtual(const Vector3& point) const {
    math::Vector2 p = Project3DPoint(point);
    return {p.x * 1024.0f / m_screenSize[0], p.y * 768.0f / m_screenSize[1]};
}

// Depth 0 is the near plane and 1 the far plane. The direction is not normalised: origin plus
// direction is the point on the far plane.
void CGraphicImpl::UnProjectPoint(const math::Vector2& screen, Vector3& origin, Vector3& direction) const {
    math::Matrix world = math::MatrixIdentity();
    origin = math::Vec3Unproject({screen.x, screen.y, 0.0f}, m_viewport, &m_projection, &m_view, &world);
    Vector3 end = math::Vec3Unproject({screen.x, screen.y, 1.0f}, m_viewport, &m_projection, &m_view, &world);
    direction = end - origin;
}

void CGraphicImpl::GetCursorScreenPos(int& x, int& y) const {
    x = m_cursorX;
    y = m_cursorY;
    // In a window the stored position counts from the desktop's corner: 500 with the client area
    // starting at 400 gives 100.
    if (m_presentParams.windowed && m_window) {
        plat::window::Rect client = m_window->GetClientRectOnScreen();
        x -= client.left;
        y -= client.top;
    }
}

void CGraphicImpl::GetMouseLine(Vector3& origin, Vector3& direction) const {
    int x = 0, y = 0;
    GetCursorScreenPos(x, y);
    UnProjectPoint({static_cast<float>(x), static_cast<float>(y)}, origin, direction);
}

Vector3& CGraphicImpl::GetMousePosition(Vector3& point, float height) const {
    Vector3 origin, direction;
    GetMouseLine(origin, direction);
    // Three points at the same y span the horizontal plane at that height. If the ray misses it,
    // the caller's point stays as it was.
    math::Plane plane = math::PlaneFromPoints({0, height, 0}, {0, height, 1}, {1, height, 0});
    Vector3 hit;
    if (math::PlaneIntersectLine(&hit, plane, origin, origin + direction))
        point = hit;
    return point;
}

int CGraphicImpl::SaveScreenToFile(const std::string& fileName, int imageFileFormat, const gfx::Rect* rect) {
    if (!m_device)
        return kScreenshotFailed;
    gfx::Surface* surface = nullptr;
    if (gfx::Failed(m_device->GetBackBuffer(0, 0, 0, &surface)))
        return kScreenshotFailed;
    gfx::SurfaceDesc desc;
    surface->GetDesc(&desc);
    if (desc.format != plat::image::FMT_X8R8G8B8) {
        gfx::Surface* copy = nullptr;
        // On success the copy takes the place of the back buffer, whose reference is dropped, so
        // the one Release below fits both cases. If the copy fails, the surface is saved in its
        // own format.
        if (g_textureManager->CopySurface(surface, &copy, plat::image::FMT_X8R8G8B8) == 0) {
            surface->Release();
            surface = copy;
        }
    }
    gfx::HRESULT hr = gfx::SaveSurfaceToFile(fileName, static_cast<plat::image::FileFormat>(imageFileFormat),
                                             surface, rect);
    surface->Release();
    return gfx::Failed(hr) ? kScreenshotFailed : 0;
}

} // namespace graphic
