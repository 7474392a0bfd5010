#pragma once
// The face of the graphics library (renderer, scene objects, forms): the one header code outside
// the library includes. `CGraphic` is the one renderer of the process, reached through
// `g_graphic`: its frame switches, camera and picking, texture lookup, render-group registration
// and lights, the forms list with its clip stack, cursor and background, and the settings it read
// at start-up. Its state and the code behind it are the renderer's own (renderer/graphic_private.h,
// which only src/renderer includes). The services the library offers beside it (texture, font and
// mesh lookup, fog of war, decals, instancing batches, lights, the form callback queue) come
// with this header.
#include "core/graphic_console_target.h"
#include "core/input_renderer_target.h"
#include "forms/form_callback_delayer.h"
#include "forms/form.h"
#include "forms/form_double_click.h"
#include "forms/form_object_image.h"
#include "forms/forms.h"
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"
#include "platform/math/plane.h"
#include "platform/window/window.h"
#include "renderer/decal_manager.h"
#include "renderer/fog_of_war.h"
#include "renderer/font_manager.h"
#include "renderer/graphic_mode.h"
#include "renderer/instancing.h"
#include "renderer/light.h"
#include "renderer/mesh_cache.h"
#include "renderer/mesh_tools.h"
#include "renderer/render_group.h"
#include "renderer/shader_manager.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_billboard.h"
#include "scene/gr_object_multi_billboard.h"
#include "scene/gr_object_particle_system.h"
#include "scene/gr_object_particle_system_int.h"
#include "scene/gr_object_triangles.h"
#include "scene/gr_object_wireframe.h"
#include "scene/gr_object_xfile.h"
#include "scene/radiosity.h"
#include "scene/vertex_lighter.h"
#include "scene/volume_manager.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

class TInput;
class CBitmapFont;

namespace plat::gfx {
class Sprite;
}

namespace graphic {

class CForm;
class CGroupableObject;
class CLight;
class CSceneMembership;

struct ClipRect {
    std::int32_t x = 0, width = 0, y = 0, height = 0;
};

// Result codes of the renderer's own operations.
constexpr int kNoDirect3D = 1;
constexpr int kNoDisplayMode = 2;
constexpr int kNoDefaultFont = 4;
constexpr int kSpriteFailed = 5;
constexpr int kFrameSkipped = 6;
constexpr int kDeviceWasReset = 11;
constexpr int kFormNotListed = 15;
constexpr int kScreenshotFailed = 113;

// The default font of the overlay and statistics texts, and their colour.
constexpr const char* kDefaultFontName = "font.vfn";
constexpr unsigned kDefaultFontSize = 17;
constexpr std::uint32_t kFrameTextColor = 0xff00ffffu;

// Process-wide settings the renderer reads for the form widgets, video forms and their sounds.
struct FormSettings {
    float tooltipDelay = 0;
    std::string tooltipFont;
    float tooltipFontSize = 0;
    std::string tooltipCornerTexture, tooltipTopTexture, tooltipBackTexture;
    std::uint32_t tooltipFontColor = 0;
    std::uint32_t tooltipMaxTime = 0;
    std::string subtitleFont = "arialBlack11_17.vfn";
    float subtitleFontSize = 32.0f;
    float btnRepeatStartDelay = 0, btnRepeatDelaySlow = 0, btnRepeatDelayFast = 0;
    std::uint32_t btnRepeatSlowCount = 0;
    std::string defaultClickSound;
};

class CGraphic : public CGraphicConsoleTarget, public CInputRendererTarget {
public:
    virtual ~CGraphic() = default;
    CGraphic(const CGraphic&) = delete;
    CGraphic& operator=(const CGraphic&) = delete;

    // Device and window. Init reads the settings and opens the window and the device.
    virtual int Init(unsigned short largeIcon, unsigned short smallIcon) = 0;
    virtual std::intptr_t HandleWindowMessage(plat::window::Window& window, std::uint32_t message,
                                              std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual int ListGraphicModes(GraphicMode* records) = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsReady() const = 0;
    virtual int GetScreenWidth() const = 0;
    virtual int GetScreenHeight() const = 0;
    virtual bool SupportsDXT1() = 0;
    // Whether full-screen X8R8G8B8 back buffers take multisampling of that type (1 non-maskable,
    // 2 to 15 samples).
    virtual bool SupportsMultiSampleType(std::uint32_t type) = 0;
    virtual void GetDeviceCaps(plat::gfx::Caps* caps) = 0;
    virtual plat::window::Rect GetClientRect() const = 0;
    virtual void SetInputMouse(TInput* input) = 0;
    virtual plat::gfx::Device* GetDevice() const = 0;
    virtual plat::gfx::Sprite* GetSprite() const = 0;
    virtual const plat::gfx::PresentParameters& GetPresentParameters() const = 0;
    // 0: position, normal, texture coordinates; 1: the same with a colour from stream 1; 2: the
    // same with a second coordinate pair from stream 1.
    virtual plat::gfx::VertexDeclaration* GetVertexDeclaration(int i) const = 0;

    // Switches written by script commands.
    virtual void EnableRendering(bool on) = 0;
    virtual bool IsRenderingEnabled() const = 0;
    virtual void Enable3DRendering(bool on) = 0;
    virtual bool Is3DRenderingEnabled() const = 0;
    virtual void SetWaitForRefresh(bool on) = 0;
    virtual void SetCurrentLevel(int level) = 0;
    virtual int GetCurrentLevel() const = 0;
    virtual float GetFPS() const = 0;
    virtual const std::string& GetStatisticsText() const = 0;
    virtual bool IsStatisticsOn() const = 0;
    virtual bool AreAxesOn() const = 0;

    // Settings read once at start-up. The window size is the one the settings ask for ("Width",
    // "Height"), whatever the window became.
    virtual void GetConfiguredWindowSize(int& width, int& height) const = 0;
    virtual int GetAntialiasLevel() const = 0;
    virtual int GetTextureDetail() const = 0;
    virtual bool IsScissorTesting() const = 0;
    virtual bool AreCompressedTextures() const = 0;
    virtual std::uint32_t GetDblClickDelay() const = 0;
    virtual const FormSettings& GetFormSettings() const = 0;

    // Camera and picking.
    virtual void SetCameraTarget(float x, float y, float z) = 0;
    virtual void SetCameraOrbit(float r, float a, float b) = 0;
    virtual void SetViewHeight(float h) = 0;
    virtual void SetFarViewPlane(float f) = 0;
    virtual void SetNearViewPlane(float n) = 0;
    virtual void SetPerspectiveProjection() = 0;
    virtual void SetIsometricProjection() = 0;
    virtual void SetCameraLookAt(const plat::math::Vector3& eye, const plat::math::Vector3& target) = 0;
    virtual void SetSortDirection(const plat::math::Vector3& direction) = 0;
    // The direction set, or the view direction while that is zero.
    virtual plat::math::Vector3 GetSortDirection() const = 0;
    virtual void UpdateCamera() = 0;
    virtual void UpdateFrustum() = 0;
    // The device's world transform and, with an active effect, its "WORLD" and "VIEWPROJECTION".
    virtual void SetShaderTransforms(const plat::math::Matrix& world) = 0;
    virtual plat::math::Vector2 Project3DPoint(const plat::math::Vector3& point) const = 0;
    virtual plat::math::Vector2 Project3DPointVirtual(const plat::math::Vector3& point) const = 0;
    virtual void UnProjectPoint(const plat::math::Vector2& screen, plat::math::Vector3& origin,
                                plat::math::Vector3& direction) const = 0;
    virtual void GetCursorScreenPos(int& x, int& y) const = 0;
    virtual void GetMouseLine(plat::math::Vector3& origin, plat::math::Vector3& direction) const = 0;
    virtual plat::math::Vector3& GetMousePosition(plat::math::Vector3& point, float height) const = 0;
    virtual int SaveScreenToFile(const std::string& fileName, int imageFileFormat,
                                 const plat::gfx::Rect* rect) = 0;

    virtual const plat::math::Vector3& GetCameraEye() const = 0;
    virtual const plat::math::Vector3& GetCameraLookAt() const = 0;
    virtual const plat::math::Vector3& GetViewDirection() const = 0;
    virtual const plat::math::Vector3& GetCameraTarget() const = 0;
    virtual float GetViewHeight() const = 0;
    virtual float GetNearViewPlane() const = 0;
    virtual float GetFarViewPlane() const = 0;
    virtual float GetHorizontalFov() const = 0;
    virtual float GetVerticalFov() const = 0;
    virtual int GetProjectionMode() const = 0;
    virtual const plat::math::Matrix& GetViewMatrix() const = 0;
    virtual const plat::math::Matrix& GetProjectionMatrix() const = 0;
    virtual const plat::math::Viewport& GetViewport() const = 0;
    // The view frustum: its eight corners, then its six planes (normals inwards).
    virtual const Frustum& GetFrustum() const = 0;
    virtual const plat::math::Plane* GetFrustumPlanes() const = 0;
    virtual const plat::math::Vector3* GetFrustumCorners() const = 0;
    virtual bool HasCameraChanged() const = 0;

    // Textures, by name, from the texture manager.
    virtual plat::gfx::Texture* GetTexture(const std::string& name) = 0;
    virtual void PreloadTexture(const std::string& name) = 0;
    virtual void ReleasePreloadedTexture(const std::string& name) = 0;
    virtual void DeleteTexture(const std::string& name) = 0;

    // Forms, clip stack, cursor and background.
    virtual CForm* CreateForm(const std::string& name, const std::string& texture1,
                              const std::string& texture2, const std::string& texture3, float x, float y,
                              float width, float height, bool modal) = 0;
    virtual void BringFormToFront(const std::string& name) = 0;
    virtual int DeleteForm(CForm* form) = 0;
    virtual void DeleteDeferredForms() = 0;
    virtual const std::list<CForm*>& GetForms() const = 0;
    // Forms taken out of the list during a dispatch, deleted at the start of the next frame.
    virtual const std::list<CForm*>& GetDeferredForms() const = 0;
    virtual std::size_t GetDeferredFormCount() const = 0;
    virtual int PushScissorRect(int x, int y, int width, int height) = 0;
    virtual void PopScissorRect() = 0;
    virtual void SetCurs(const std::string& name, int hotX, int hotY) = 0;
    virtual void SetCursorImage(const char* name, int hotX, int hotY) = 0;
    virtual void GetCursorPosition(int& x, int& y) const = 0;
    virtual const std::string& GetCursorName() const = 0;
    virtual void SetBackground(const std::string& name) = 0;
    virtual void SetBackgroundColor(float r, float g, float b, float a) = 0;
    virtual const plat::math::Matrix& GetBackgroundTransform() const = 0;

    // Scene membership by group number (GroupId) and lights.
    virtual int AddObjectToGroup(int id, CGroupableObject* object) = 0;
    virtual int DeleteGrObject(CGroupableObject* object) = 0;
    virtual int RemoveObjectFromGroups(CGroupableObject* object) = 0;
    virtual void SetAlphaGroupZBuffer(bool on) = 0;
    virtual void SetAfterFogAGroupZBuffer(bool on) = 0;
    virtual void GenerateBatches() = 0;
    virtual CLight* CreateLight() = 0;
    virtual int RemoveLight(CLight* light) = 0;
    virtual unsigned GetLightCount() const = 0;
    virtual CLight* GetLight(unsigned index) const = 0;
    virtual CSceneMembership* GetScene() const = 0;

    // Scene objects made on the device and filed in the group of that number (GroupId); null
    // when the object cannot be made, and then nothing is filed. The arrays stay the caller's.
    virtual CGrObjectTriangles* CreateTrianglesObject(int group, const MeshVertex* vertices, int vertexCount,
                                                      const std::uint16_t* indices, int triangleCount,
                                                      const std::string& textureName,
                                                      bool computeNormals) = 0;
    virtual CGrObjectTriangles* CreateColoredTrianglesObject(int group, const ColoredMeshVertex* vertices,
                                                             int vertexCount, const std::uint16_t* indices,
                                                             int triangleCount,
                                                             const std::string& textureName,
                                                             bool computeNormals) = 0;
    // Turned to the camera by the facing mode before it is filed.
    virtual CGrObjectBillBoard* CreateBillBoard(int group, float sizeX, float sizeY,
                                                const std::string& textureName, std::uint16_t columns,
                                                std::uint16_t rows, bool centred, int facingMode) = 0;
    virtual CGrObjectMultiBillBoard* CreateMultiBillBoard(int group, int pixelsPerUnitX, int pixelsPerUnitY,
                                                          int gridColumns, int gridRows, int facingMode) = 0;
    // A model loaded once per file name and copied for every further object.
    virtual CGrObjectXFile* CreateXFileObject(int group, const std::string& fileName,
                                              bool animatorWanted) = 0;
    // Always filed in the after-fog alpha group.
    virtual CGrObjectWireframe* CreateWireframe(float x0, float y0, float z0, float x1, float y1, float z1,
                                                std::uint32_t color) = 0;
    // Read from the definition file, given its vertex buffer and filed in the particle group;
    // null when the buffer cannot be made. A file that cannot be opened raises the file
    // system's exception. The interacting kind meets its planes with the response given.
    virtual CGrObjectParticleSystem* CreateParticleSystem(const std::string& fileName) = 0;
    virtual CGrObjectParticleSystemInt* CreateParticleSystemInt(const std::string& fileName,
                                                                int response) = 0;

    // The 17-pixel "font.vfn" of the overlay and statistics texts.
    virtual CBitmapFont* GetDefaultFont() const = 0;

    // Design size in which forms and fonts are laid out, and the screen size they scale to.
    virtual const float* GetDesignSize() const = 0;
    virtual const float* GetScreenSize() const = 0;

    // A frame asked for from another thread (a video that has every frame drawn). GL belongs to
    // the main thread, which draws it at its next idle step, also while rendering is off.
    void RequestFrame() { m_frameRequested.store(true); }
    bool TakeFrameRequest() { return m_frameRequested.exchange(false); }

protected:
    CGraphic() = default;

private:
    std::atomic<bool> m_frameRequested{false};
};

// Makes the renderer; StartGraphics sets `g_graphic` to it and calls Init.
CGraphic* CreateGraphic();

// The graphics library's start-up and shutdown for one application pass. StartGraphics:
// "Initializing graphics"; the form callbacks queued by widgets set to run after every event
// dispatch; the renderer made and initialised with the window's two icon resources. False when
// it could not start: it has shown why, and `g_graphic` stays empty.
bool StartGraphics(unsigned short largeIcon, unsigned short smallIcon);
// The queue of form callbacks and the renderer deleted: "graphics done".
void StopGraphics();

// The renderer, set by the application right after construction.
extern CGraphic* g_graphic;

// A colour of four floats as ARGB, each channel clamped and rounded.
std::uint32_t PackColor(float r, float g, float b, float a);

} // namespace graphic
