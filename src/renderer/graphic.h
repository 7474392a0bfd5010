#pragma once
// The one renderer of the process: the graphic window, the device, the 2-D sprite, the camera,
// the managers and the scene of render groups, the default font, the form list and the frame.
#include "core/graphic_console_target.h"
#include "core/input_renderer_target.h"
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"
#include "platform/math/plane.h"
#include "platform/window/window.h"
#include "renderer/graphic_mode.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class TInput;
class CBitmapFont;
class CFontManager;
class CTextureSets;
class CMeshCache;

namespace plat::gfx {
class Direct3D;
class Sprite;
} // namespace plat::gfx

namespace graphic {

class CForm;
class CGroupableObject;
class CLight;
class CSceneMembership;
class CFogOfWar;
class CShaderManager;
class CDecalManager;
class CInstancingManager;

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
    CGraphic();
    virtual ~CGraphic();
    CGraphic(const CGraphic&) = delete;
    CGraphic& operator=(const CGraphic&) = delete;

    // The console's view of the renderer.
    int RenderFrame() override;
    void ExecuteConsoleCommand(const char* command) override;
    void OnConsoleCommand(const std::string& command) override;
    plat::window::Window* GetWindowHandle() override { return m_window; }
    bool IsWindowed() override { return m_presentParams.windowed; }
    void SetOverlayText(bool* visible, std::string* textB, std::string* textA) override;

    // Device and window.
    int Init(unsigned short largeIcon, unsigned short smallIcon);
    int CreateGraphicWindow(int width, int height, int format, unsigned typeOfAcceleration, int refreshRate,
                            unsigned short largeIcon, unsigned short smallIcon);
    int InitD3D();
    int InitDeviceResources();
    void Resize();
    std::intptr_t HandleWindowMessage(plat::window::Window& window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam);
    int ListGraphicModes(GraphicMode* records);
    bool IsActive() override { return m_active && m_visible; }
    bool IsVisible() const { return m_visible; }
    bool IsReady() const { return m_ready; }
    int GetScreenWidth() const { return static_cast<int>(m_backBufferDesc.width); }
    int GetScreenHeight() const { return static_cast<int>(m_backBufferDesc.height); }
    bool SupportsDXT1();
    void GetDeviceCaps(plat::gfx::Caps* caps);
    plat::window::Rect GetClientRect() const;
    void SetInputMouse(TInput* input) { m_input = input; }
    plat::gfx::Device* GetDevice() const { return m_device; }
    plat::gfx::Sprite* GetSprite() const { return m_sprite; }
    const plat::gfx::PresentParameters& GetPresentParameters() const { return m_presentParams; }
    plat::gfx::VertexDeclaration* GetVertexDeclaration(int i) const { return m_declarations[i]; }

    // Switches written by script commands.
    void EnableRendering(bool on) { m_renderingEnabled = on; }
    bool IsRenderingEnabled() const { return m_renderingEnabled != 0; }
    void Enable3DRendering(bool on) { m_3dRenderingEnabled = on; }
    bool Is3DRenderingEnabled() const { return m_3dRenderingEnabled != 0; }
    void SetWaitForRefresh(bool on) { m_waitForRefresh = on; }
    void SetCurrentLevel(int level) { m_currentLevel = level; }
    int GetCurrentLevel() const { return m_currentLevel; }
    float GetFPS() const { return m_lastFps; }
    const std::string& GetStatisticsText() const { return m_statisticsText; }
    bool IsStatisticsOn() const { return m_statisticsOn != 0; }
    bool AreAxesOn() const { return m_axesOn != 0; }

    // Configuration.
    int GetAntialiasLevel() const { return m_antialiasLevel; }
    int GetTextureDetail() const { return m_textureDetail; }
    bool IsScissorTesting() const { return m_scissorTesting; }
    bool AreCompressedTextures() const { return m_compressedTextures; }
    std::uint32_t GetDblClickDelay() const { return m_dblClickDelay; }
    const FormSettings& GetFormSettings() const { return m_formSettings; }

    // Camera and picking.
    void SetCameraTarget(float x, float y, float z);
    void SetCameraOrbit(float r, float a, float b);
    void SetViewHeight(float h);
    void SetFarViewPlane(float f);
    void SetNearViewPlane(float n);
    void SetPerspectiveProjection();
    void SetIsometricProjection();
    void SetCameraLookAt(const plat::math::Vector3& eye, const plat::math::Vector3& target);
    void SetSortDirection(const plat::math::Vector3& direction) { m_sortDirection = direction; }
    plat::math::Vector3 GetSortDirection() const;
    void UpdateCamera();
    void UpdateFrustum();
    void SetShaderTransforms(const plat::math::Matrix& world);
    plat::math::Vector2 Project3DPoint(const plat::math::Vector3& point) const;
    plat::math::Vector2 Project3DPointVirtual(const plat::math::Vector3& point) const;
    void UnProjectPoint(const plat::math::Vector2& screen, plat::math::Vector3& origin,
                        plat::math::Vector3& direction) const;
    void GetCursorScreenPos(int& x, int& y) const;
    void GetMouseLine(plat::math::Vector3& origin, plat::math::Vector3& direction) const;
    plat::math::Vector3& GetMousePosition(plat::math::Vector3& point, float height) const;
    int SaveScreenToFile(const std::string& fileName, int imageFileFormat, const plat::gfx::Rect* rect);

    const plat::math::Vector3& GetCameraEye() const { return m_eye; }
    const plat::math::Vector3& GetCameraLookAt() const { return m_lookAt; }
    const plat::math::Vector3& GetViewDirection() const { return m_viewDirection; }
    const plat::math::Vector3& GetCameraTarget() const { return m_target; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetNearViewPlane() const { return m_nearPlane; }
    float GetFarViewPlane() const { return m_farPlane; }
    float GetHorizontalFov() const { return m_horizontalFov; }
    float GetVerticalFov() const { return m_verticalFov; }
    int GetProjectionMode() const { return m_projectionMode; }
    const plat::math::Matrix& GetViewMatrix() const { return m_view; }
    const plat::math::Matrix& GetProjectionMatrix() const { return m_projection; }
    const plat::math::Viewport& GetViewport() const { return m_viewport; }
    const plat::math::Plane* GetFrustumPlanes() const { return m_frustumPlanes; }
    const plat::math::Vector3* GetFrustumCorners() const { return m_frustumCorners; }
    bool HasCameraChanged() const { return m_cameraChanged != 0; }

    // Textures, forwarded to the texture manager.
    plat::gfx::Texture* GetTexture(const std::string& name);
    void PreloadTexture(const std::string& name);
    void ReleasePreloadedTexture(const std::string& name);
    void DeleteTexture(const std::string& name);

    // Forms, clip stack, cursor and background.
    CForm* CreateForm(const std::string& name, const std::string& texture1, const std::string& texture2,
                      const std::string& texture3, float x, float y, float width, float height, bool modal);
    void BringFormToFront(const std::string& name);
    int DeleteForm(CForm* form);
    void DeleteDeferredForms();
    const std::list<CForm*>& GetForms() const { return m_forms; }
    std::size_t GetDeferredFormCount() const { return m_deferredForms.size(); }
    int PushScissorRect(int x, int y, int width, int height);
    void PopScissorRect();
    void SetCurs(const std::string& name, int hotX, int hotY);
    void SetCursorImage(const char* name, int hotX, int hotY);
    void SetCursorPosition(std::int32_t x, std::int32_t y) override;
    void GetCursorPosition(int& x, int& y) const {
        x = m_cursorX;
        y = m_cursorY;
    }
    const std::string& GetCursorName() const { return m_cursorName; }
    void SetBackground(const std::string& name);
    void SetBackgroundColor(float r, float g, float b, float a);
    const plat::math::Matrix& GetBackgroundTransform() const { return m_backgroundTransform; }

    // Scene membership and lights, forwarded to the scene.
    int AddObjectToGroup(int id, CGroupableObject* object);
    int DeleteGrObject(CGroupableObject* object);
    int RemoveObjectFromGroups(CGroupableObject* object);
    void SetAlphaGroupZBuffer(bool on);
    void SetAfterFogAGroupZBuffer(bool on);
    void GenerateBatches();
    CLight* CreateLight();
    int RemoveLight(CLight* light);
    unsigned GetLightCount() const;
    CLight* GetLight(unsigned index) const;
    CSceneMembership* GetScene() const { return m_scene; }

    // The 17-pixel "font.vfn" of the overlay and statistics texts.
    CBitmapFont* GetDefaultFont() const { return m_defaultFont; }

    // Design size in which forms and fonts are laid out, and the screen size they scale to.
    const int* GetDesignSize() const { return m_designSize; }
    const float* GetScreenSize() const { return m_screenSize; }

private:
    static std::intptr_t WindowProc(plat::window::Window& window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam);
    void ReadConfiguration();
    void ReadBackBufferDesc();
    void ApplyLights();
    void UpdateStatistics();
    void DrawAxes();
    void ApplyDeferredCameraChange();
    void ReleaseDeviceObjects();
    void CreateManagers();
    void DeleteManagers();
    void DeleteLateManagers();
    void SetManagerDevices();
    void DrawTexts();

    // The adapter beside the device.
    bool CreateDirect3D();
    void DestroyDirect3D();
    plat::gfx::HRESULT AdapterCaps(plat::gfx::Caps* caps) const;
    plat::gfx::HRESULT AdapterCheckTextureFormat(plat::gfx::Format adapterFormat,
                                                 plat::gfx::Format textureFormat) const;
    plat::gfx::HRESULT AdapterCheckMultiSample(plat::gfx::Format format, bool windowed, std::uint32_t type,
                                               std::uint32_t* levels) const;
    plat::gfx::HRESULT AdapterDisplayMode(plat::gfx::DisplayMode* mode) const;
    std::vector<plat::gfx::DisplayMode> AdapterModes(plat::gfx::Format format) const;
    plat::gfx::HRESULT AdapterCheckDeviceType(plat::gfx::Format format, bool windowed) const;
    plat::gfx::HRESULT AdapterCreateDevice(std::uint32_t behaviorFlags, plat::gfx::Device** device);

    // The 2-D pass.
    bool CreateSprite();
    void ReleaseSprite();
    void SpriteLost();
    void SpriteReset();
    void BeginSprite();
    void DrawSpriteTexture(plat::gfx::Texture* texture, const plat::math::Matrix& transform,
                           std::uint32_t color);
    void EndSprite();

    // Rendering switches.
    std::int32_t m_renderingEnabled = 1;
    std::int32_t m_3dRenderingEnabled = 1;
    std::int32_t m_waitForRefresh = 0;
    std::int32_t m_currentLevel = 0;

    // Configuration.
    int m_antialiasLevel = 0;
    int m_textureDetail = 1;
    bool m_scissorTesting = false;
    bool m_compressedTextures = false;
    std::uint32_t m_dblClickDelay = 500;
    int m_format = 0;
    int m_configWidth = 0, m_configHeight = 0, m_refreshRate = 0;
    unsigned m_typeOfAcceleration = 0;
    FormSettings m_formSettings;

    // Window and device.
    plat::window::Window* m_window = nullptr;
    bool m_visible = false;
    bool m_active = false;
    bool m_ready = false;
    plat::gfx::Direct3D* m_d3d = nullptr;
    plat::gfx::Device* m_device = nullptr;
    plat::gfx::Sprite* m_sprite = nullptr;
    plat::gfx::PresentParameters m_presentParams{};
    plat::gfx::SurfaceDesc m_backBufferDesc{};
    plat::gfx::CreationParameters m_creationParams{};
    plat::gfx::VertexDeclaration* m_declarations[3] = {nullptr, nullptr, nullptr};
    TInput* m_input = nullptr;

    // Statistics.
    float m_fpsUpdatesPerSecond = 2.0f;
    float m_lastFpsUpdate = 0;
    std::uint32_t m_frameCount = 0;
    float m_lastFps = 0;
    std::string m_statisticsText;
    std::int32_t m_statisticsOn = 0;

    // Debug axes.
    std::int32_t m_axesOn = 0;
    plat::gfx::VertexBuffer* m_axesBuffer = nullptr;
    plat::math::Matrix m_axesWorld;

    // Frame and deferred camera change.
    std::uint8_t m_inFrame = 0;
    std::uint16_t m_deferredCamera = 0;
    plat::math::Vector3 m_deferredEye, m_deferredTarget;

    // Camera.
    float m_orbitDistance = 12.0f;
    float m_elevation = 0.6283185f;
    float m_azimuth = 0.6283185f;
    plat::math::Vector3 m_target;
    float m_viewHeight = 11.0f;
    float m_nearPlane = 1.0f;
    float m_farPlane = 100.0f;
    std::int32_t m_projectionMode = 0;
    plat::math::Vector3 m_eye, m_lookAt, m_viewDirection;
    float m_horizontalFov = 0, m_verticalFov = 0;
    plat::math::Matrix m_view, m_projection;
    plat::math::Viewport m_viewport;
    plat::math::Vector3 m_frustumCorners[8];
    plat::math::Plane m_frustumPlanes[6];
    plat::math::Vector3 m_sortDirection;
    std::int32_t m_cameraChanged = 0;

    // Design and screen size; overlay.
    int m_designSize[2] = {1024, 768};
    // The same as floats, for the fonts, which keep a pointer to it.
    float m_designSizeF[2] = {1024.0f, 768.0f};
    float m_screenSize[2] = {0, 0};
    bool* m_overlayVisible = nullptr;
    std::string* m_overlayTextB = nullptr;
    std::string* m_overlayTextA = nullptr;

    // Forms, clip stack, cursor and background.
    std::list<CForm*> m_forms;
    std::list<CForm*> m_deferredForms;
    std::vector<ClipRect> m_clipStack;
    std::string m_cursorName;
    int m_cursorHotX = 0, m_cursorHotY = 0;
    int m_cursorX = 0, m_cursorY = 0;
    std::string m_backgroundName;
    plat::gfx::Texture* m_backgroundTexture = nullptr;
    plat::math::Matrix m_backgroundTransform;
    float m_backgroundColor[4] = {0, 0, 0, 1};

    // Managers and the scene this renderer made; the global pointers name the same objects.
    CFontManager* m_fontManager = nullptr;
    CTextureSets* m_textureSets = nullptr;
    ::CMeshCache* m_meshCache = nullptr;
    CShaderManager* m_shaderManager = nullptr;
    CDecalManager* m_decalManager = nullptr;
    CInstancingManager* m_instancingManager = nullptr;
    CFogOfWar* m_fogOfWar = nullptr;
    CSceneMembership* m_scene = nullptr;
    CBitmapFont* m_defaultFont = nullptr;
};

// The renderer, set by the application right after construction.
extern CGraphic* g_graphic;

// A colour of four floats as ARGB, each channel clamped and rounded.
std::uint32_t PackColor(float r, float g, float b, float a);

} // namespace graphic
