/*
 * Declares one object that holds the whole state of the renderer and draws it frame by frame. Init
 * prepares it, with CreateManagers making the helpers and SetManagerDevices giving them the
 * device; RenderFrame then reads the switches, camera, forms and scene that the setters left
 * behind. Work that must not happen during a frame waits in the deferred camera fields and the
 * deferred form list, which the frame handles at its end and its start. Teardown runs in two
 * steps, DeleteManagers and DeleteLateManagers, so that shared resources can outlive the scene's
 * objects.
 */
#pragma once
// The renderer behind the face (renderer/graphic.h): its window, device, 2-D sprite, camera,
// managers and scene of render groups, default font, form list and frame. Only the renderer's own
// files include this header; tools/check-faces keeps it so.
#include "renderer/graphic.h"
#include "renderer/graphic_settings.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// These three are in the global namespace, unlike the managers declared further down inside
// graphic; a declaration in the wrong one would name a different type.
class CFontManager;
class CTextureSets;
class CMeshCache;

namespace plat::gfx {
class Direct3D;
class Sprite;
} // namespace plat::gfx

namespace graphic {

// The header holds just pointers to these, so a declaration is enough, but a file that deletes one
// has to include its full definition.
class CShaderManager;
class CDragManager;
class CInstancingManager;
class CVolumeManager;
class CVertexLighter;
class CRadiosity;

// Holds raw owning pointers to its managers and scene, so copying it would lead to double
// deletion; use it through the one instance g_graphic names.
class CGraphicImpl final : public CGraphic {
public:
    CGraphicImpl();
    ~CGraphicImpl() override;

    // The console's view of the renderer.
    int RenderFrame() override;
    void ExecuteConsoleCommand(const char* command) override;
    void OnConsoleCommand(const std::string& command) override;
    // Null until a window has been made.
    plat::window::Window* GetWindowHandle() override { return m_window; }
    bool IsWindowed() override { return m_presentParams.windowed; }
    // The text for B comes before the text for A, although A is drawn on top at y 0 and B below it
    // at y 20.
    void SetOverlayText(bool* visible, std::string* textB, std::string* textA) override;

    // Device and window.
    int Init(unsigned short largeIcon, unsigned short smallIcon) override;
    int CreateGraphicWindow(int width, int height, int format, unsigned typeOfAcceleration, int refreshRate,
                            unsigned short largeIcon, unsigned short smallIcon);
    int InitD3D();
    int InitDeviceResources();
    // RenderFrame also calls this when a lost device can be reset, so it has to cope with being
    // called outside any change of window size.
    void Resize();
    std::intptr_t HandleWindowMessage(plat::window::Window& window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam) override;
    int ListGraphicModes(GraphicMode* records) override;
    // Needs both flags: a window that has the focus but is hidden answers false. RenderFrame
    // itself does not test m_active, so an inactive but visible window goes on drawing.
    bool IsActive() override { return m_active && m_visible; }
    bool IsVisible() const override { return m_visible; }
    bool IsReady() const override { return m_ready; }
    // Taken from the back buffer and not from the settings, so it can differ from
    // GetConfiguredWindowSize.
    int GetScreenWidth() const override { return static_cast<int>(m_backBufferDesc.width); }
    int GetScreenHeight() const override { return static_cast<int>(m_backBufferDesc.height); }
    bool SupportsDXT1() override;
    bool SupportsMultiSampleType(std::uint32_t type) override;
    void GetDeviceCaps(plat::gfx::Caps* caps) override;
    plat::window::Rect GetClientRect() const override;
    void SetInputMouse(TInput* input) override { m_input = input; }
    // Hands out the bare pointer, null before the device exists, and adds no reference; the caller
    // must not release it.
    plat::gfx::Device* GetDevice() const override { return m_device; }
    plat::gfx::Sprite* GetSprite() const override { return m_sprite; }
    const plat::gfx::PresentParameters& GetPresentParameters() const override { return m_presentParams; }
    // The index is not checked and must be 0, 1 or 2; an entry is null until it has been filled.
    plat::gfx::VertexDeclaration* GetVertexDeclaration(int i) const override { return m_declarations[i]; }

    // Switches written by script commands.
    void EnableRendering(bool on) override { m_renderingEnabled = on; }
    // RenderFrame does not read this switch, so code that wants to stop drawing through it has to
    // ask here before calling.
    bool IsRenderingEnabled() const override { return m_renderingEnabled != 0; }
    // Off skips fog, shaders and the scene; the background, forms, texts and axes are still drawn.
    void Enable3DRendering(bool on) override { m_3dRenderingEnabled = on; }
    bool Is3DRenderingEnabled() const override { return m_3dRenderingEnabled != 0; }
    void SetWaitForRefresh(bool on) override;
    void SetCurrentLevel(int level) override { m_currentLevel = level; }
    int GetCurrentLevel() const override { return m_currentLevel; }
    // The average over the last finished interval, not the rate of the latest frame; it stays 0
    // until the first interval ends.
    float GetFPS() const override { return m_lastFps; }
    const std::string& GetStatisticsText() const override { return m_statisticsText; }
    bool IsStatisticsOn() const override { return m_statisticsOn != 0; }
    bool AreAxesOn() const override { return m_axesOn != 0; }

    // Settings.
    void GetConfiguredWindowSize(int& width, int& height) const override {
        // These are the sizes asked for in the settings; GetScreenWidth and GetScreenHeight give
        // what the device really has.
        width = m_settings.width;
        height = m_settings.height;
    }
    int GetAntialiasLevel() const override { return m_settings.antialiasLevel; }
    int GetTextureDetail() const override { return m_settings.textureDetail; }
    // This and compressed textures report the setting after the device has had its say, so read
    // them once Init is done.
    bool IsScissorTesting() const override { return m_settings.scissorTesting; }
    bool AreCompressedTextures() const override { return m_settings.compressedTextures; }
    std::uint32_t GetDblClickDelay() const override { return m_settings.dblClickDelay; }
    const FormSettings& GetFormSettings() const override { return m_formSettings; }

    // Camera and picking.
    void SetCameraTarget(float x, float y, float z) override;
    void SetCameraOrbit(float r, float a, float b) override;
    void SetViewHeight(float h) override;
    void SetFarViewPlane(float f) override;
    void SetNearViewPlane(float n) override;
    void SetPerspectiveProjection() override;
    void SetIsometricProjection() override;
    void SetCameraLookAt(const plat::math::Vector3& eye, const plat::math::Vector3& target) override;
    void SetSortDirection(const plat::math::Vector3& direction) override { m_sortDirection = direction; }
    plat::math::Vector3 GetSortDirection() const override;
    void UpdateCamera() override;
    void UpdateFrustum() override;
    void SetShaderTransforms(const plat::math::Matrix& world) override;
    plat::math::Vector2 Project3DPoint(const plat::math::Vector3& point) const override;
    plat::math::Vector2 Project3DPointVirtual(const plat::math::Vector3& point) const override;
    void UnProjectPoint(const plat::math::Vector2& screen, plat::math::Vector3& origin,
                        plat::math::Vector3& direction) const override;
    void GetCursorScreenPos(int& x, int& y) const override;
    void GetMouseLine(plat::math::Vector3& origin, plat::math::Vector3& direction) const override;
    plat::math::Vector3& GetMousePosition(plat::math::Vector3& point, float height) const override;
    int SaveScreenToFile(const std::string& fileName, int imageFileFormat,
                         const plat::gfx::Rect* rect) override;

    // The camera getters that return references give the live members: the values change under the
    // caller with the next camera update, so copy what must stay fixed.
    const plat::math::Vector3& GetCameraEye() const override { return m_eye; }
    const plat::math::Vector3& GetCameraLookAt() const override { return m_lookAt; }
    const plat::math::Vector3& GetViewDirection() const override { return m_viewDirection; }
    const plat::math::Vector3& GetCameraTarget() const override { return m_target; }
    float GetViewHeight() const override { return m_viewHeight; }
    float GetNearViewPlane() const override { return m_nearPlane; }
    float GetFarViewPlane() const override { return m_farPlane; }
    float GetHorizontalFov() const override { return m_horizontalFov; }
    float GetVerticalFov() const override { return m_verticalFov; }
    int GetProjectionMode() const override { return m_projectionMode; }
    const plat::math::Matrix& GetViewMatrix() const override { return m_view; }
    const plat::math::Matrix& GetProjectionMatrix() const override { return m_projection; }
    const plat::math::Viewport& GetViewport() const override { return m_viewport; }
    const Frustum& GetFrustum() const override { return m_frustum; }
    // Points into m_frustum, as do the corners, so the pointer lasts as long as the renderer while
    // its contents follow the camera.
    const plat::math::Plane* GetFrustumPlanes() const override { return m_frustum.planes; }
    const plat::math::Vector3* GetFrustumCorners() const override { return m_frustum.corners; }
    // RenderFrame passes this flag to the scene and sets it back to 0 after presenting, so it has
    // to be asked before or during the frame that uses it.
    bool HasCameraChanged() const override { return m_cameraChanged != 0; }

    // Textures, forwarded to the texture manager.
    plat::gfx::Texture* GetTexture(const std::string& name) override;
    void PreloadTexture(const std::string& name) override;
    void ReleasePreloadedTexture(const std::string& name) override;
    void DeleteTexture(const std::string& name) override;

    // Forms, clip stack, cursor and background.
    CForm* CreateForm(const std::string& name, const std::string& texture1, const std::string& texture2,
                      const std::string& texture3, float x, float y, float width, float height,
                      bool modal) override;
    void BringFormToFront(const std::string& name) override;
    int DeleteForm(CForm* form) override;
    // Called at the start of RenderFrame; calling it while the forms are being drawn would delete
    // elements under that loop.
    void DeleteDeferredForms() override;
    // The order of the list is the order of drawing, so a form further back in it is drawn later.
    // The reference is live, and a caller that loops over it must not create or delete forms
    // meanwhile.
    const std::list<CForm*>& GetForms() const override { return m_forms; }
    std::size_t GetDeferredFormCount() const override { return m_deferredForms.size(); }
    const std::list<CForm*>& GetDeferredForms() const override { return m_deferredForms; }
    int PushScissorRect(int x, int y, int width, int height) override;
    void PopScissorRect() override;
    void SetCurs(const std::string& name, int hotX, int hotY) override;
    void SetCursorImage(const char* name, int hotX, int hotY) override;
    void SetCursorPosition(std::int32_t x, std::int32_t y) override;
    // The position RenderFrame last took from the console or SetCursorPosition last set, not a
    // fresh reading of the mouse.
    void GetCursorPosition(int& x, int& y) const override {
        x = m_cursorX;
        y = m_cursorY;
    }
    const std::string& GetCursorName() const override { return m_cursorName; }
    void SetBackground(const std::string& name) override;
    void SetBackgroundColor(float r, float g, float b, float a) override;
    const plat::math::Matrix& GetBackgroundTransform() const override { return m_backgroundTransform; }

    // Scene membership and lights, forwarded to the scene.
    int AddObjectToGroup(int id, CGroupableObject* object) override;
    int DeleteGrObject(CGroupableObject* object) override;
    int RemoveObjectFromGroups(CGroupableObject* object) override;
    void SetAlphaGroupZBuffer(bool on) override;
    void SetAfterFogAGroupZBuffer(bool on) override;
    void GenerateBatches() override;
    CLight* CreateLight() override;
    int RemoveLight(CLight* light) override;
    unsigned GetLightCount() const override;
    CLight* GetLight(unsigned index) const override;
    CSceneMembership* GetScene() const override { return m_scene; }
    // The Create calls here answer null when the object cannot be built, so test the result before
    // use.
    CGrObjectTriangles* CreateTrianglesObject(int group, const MeshVertex* vertices, int vertexCount,
                                              const std::uint16_t* indices, int triangleCount,
                                              const std::string& textureName, bool computeNormals) override;
    CGrObjectTriangles* CreateColoredTrianglesObject(int group, const ColoredMeshVertex* vertices,
                                                     int vertexCount, const std::uint16_t* indices,
                                                     int triangleCount, const std::string& textureName,
                                                     bool computeNormals) override;
    CGrObjectBillBoard* CreateBillBoard(int group, float sizeX, float sizeY, const std::string& textureName,
                                        std::uint16_t columns, std::uint16_t rows, bool centred,
                                        int facingMode) override;
    CGrObjectMultiBillBoard* CreateMultiBillBoard(int group, int pixelsPerUnitX, int pixelsPerUnitY,
                                                  int gridColumns, int gridRows, int facingMode) override;
    CGrObjectXFile* CreateXFileObject(int group, const std::string& fileName, bool animatorWanted) override;
    // The one mesh call with no group parameter, as its group is fixed.
    CGrObjectWireframe* CreateWireframe(float x0, float y0, float z0, float x1, float y1, float z1,
                                        std::uint32_t color) override;
    CGrObjectParticleSystem* CreateParticleSystem(const std::string& fileName) override;
    // The response is stored in the system before it joins its group.
    CGrObjectParticleSystemInt* CreateParticleSystemInt(const std::string& fileName, int response) override;

    CBitmapFont* GetDefaultFont() const override { return m_defaultFont; }

    const float* GetDesignSize() const override { return m_designSizeF; }
    const float* GetScreenSize() const override { return m_screenSize; }

private:
    // Static, with the same parameters as HandleWindowMessage, so it can be passed as a plain
    // function pointer but has no object of its own to work on.
    static std::intptr_t WindowProc(plat::window::Window& window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam);
    void ReadConfiguration();
    void ReadBackBufferDesc();
    void ApplyLights();
    void UpdateStatistics();
    void DrawAxes();
    // Called after Present with m_inFrame back at 0, so the camera is not changed while the scene
    // is being drawn.
    void ApplyDeferredCameraChange();
    void ReleaseDeviceObjects();
    void CreateManagers();
    // Has to come before DeleteLateManagers, which frees the shaders, meshes and texture sets.
    void DeleteManagers();
    void DeleteLateManagers();
    // Must follow CreateManagers, because it uses m_scene without testing it.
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
    // The result comes back through the second parameter, so check the returned code before using
    // the device.
    plat::gfx::HRESULT AdapterCreateDevice(std::uint32_t behaviorFlags, plat::gfx::Device** device);

    // The 2-D pass.
    bool CreateSprite();
    void ReleaseSprite();
    void SpriteLost();
    void SpriteReset();
    // Pairs with EndSprite and is not nested: RenderFrame opens one pair for the background and a
    // second for forms and texts, with the scene drawn between them.
    void BeginSprite();
    void DrawSpriteTexture(plat::gfx::Texture* texture, const plat::math::Matrix& transform,
                           std::uint32_t color);
    void EndSprite();

    // Rendering switches.
    std::int32_t m_renderingEnabled = 1;
    // Held as an integer and read as a flag, where any value but 0 means on.
    std::int32_t m_3dRenderingEnabled = 1;
    // Makes RenderFrame poll for the vertical blank before it presents.
    std::int32_t m_waitForRefresh = 0;
    std::int32_t m_currentLevel = 0;

    // The settings, read once by Init; the device may turn scissor testing and compressed
    // textures off.
    GraphicSettings m_settings;
    FormSettings m_formSettings;

    // Window and device.
    plat::window::Window* m_window = nullptr;
    // RenderFrame draws when this and m_ready are set and a device exists; otherwise it returns
    // kFrameSkipped.
    bool m_visible = false;
    bool m_active = false;
    bool m_ready = false;
    bool m_systemCursorHidden = false;
    plat::gfx::Direct3D* m_d3d = nullptr;
    plat::gfx::Device* m_device = nullptr;
    plat::gfx::Sprite* m_sprite = nullptr;
    plat::gfx::PresentParameters m_presentParams{};
    // Source of the screen size and of the 32 or 16 bits shown in the statistics; it must be read
    // again after the back buffer changes.
    plat::gfx::SurfaceDesc m_backBufferDesc{};
    plat::gfx::CreationParameters m_creationParams{};
    plat::gfx::VertexDeclaration* m_declarations[3] = {nullptr, nullptr, nullptr};
    TInput* m_input = nullptr;

    // Statistics.
    float m_fpsUpdatesPerSecond = 2.0f;
    // In seconds, as are the differences taken from it; with 2 updates per second the text changes
    // about every half second while frames are drawn.
    float m_lastFpsUpdate = 0;
    // Frames since the last update of the rate, not since the start.
    std::uint32_t m_frameCount = 0;
    float m_lastFps = 0;
    std::string m_statisticsText;
    std::int32_t m_statisticsOn = 0;

    // Debug axes.
    std::int32_t m_axesOn = 0;
    // While null, the axes are not drawn even if m_axesOn is set.
    plat::gfx::VertexBuffer* m_axesBuffer = nullptr;
    plat::math::Matrix m_axesWorld;

    // Frame and deferred camera change.
    std::uint8_t m_inFrame = 0;
    // 0 means nothing is waiting, 1 asks for UpdateCamera, and 2 for SetCameraLookAt with the two
    // vectors below. A single value is kept, so a later request replaces an earlier one.
    std::uint16_t m_deferredCamera = 0;
    // Read just for code 2, so both must be written before that code is set.
    plat::math::Vector3 m_deferredEye, m_deferredTarget;

    // Camera.
    float m_orbitDistance = 12.0f;
    float m_elevation = 0.6283185f;
    float m_azimuth = 0.6283185f;
    plat::math::Vector3 m_target;
    float m_viewHeight = 11.0f;
    float m_nearPlane = 1.0f;
    float m_farPlane = 100.0f;
    // 0 is perspective; the statistics text names any other value isometric.
    std::int32_t m_projectionMode = 0;
    plat::math::Vector3 m_eye, m_lookAt, m_viewDirection;
    float m_horizontalFov = 0, m_verticalFov = 0;
    plat::math::Matrix m_view, m_projection;
    plat::math::Viewport m_viewport;
    Frustum m_frustum;
    plat::math::Vector3 m_sortDirection;
    // Lets the scene tell frames with a moved camera from those without.
    std::int32_t m_cameraChanged = 0;

    // Design and screen size; overlay.
    int m_designSize[2] = {1024, 768};
    // The same as floats, for the fonts, which keep a pointer to it.
    float m_designSizeF[2] = {1024.0f, 768.0f};
    // Element 0 is also the x position at which DrawTexts places the statistics, so the text
    // follows the right edge of the screen.
    float m_screenSize[2] = {0, 0};
    // The flag and the two strings belong to the caller and are read while a frame is drawn; they
    // must live until other pointers replace them. Any of the three may be null, and that part is
    // then left out.
    bool* m_overlayVisible = nullptr;
    std::string* m_overlayTextB = nullptr;
    std::string* m_overlayTextA = nullptr;

    // Forms, clip stack, cursor and background.
    std::list<CForm*> m_forms;
    // Forms waiting to be deleted by DeleteDeferredForms, so that a callback can ask for a
    // deletion while m_forms is being walked.
    std::list<CForm*> m_deferredForms;
    std::vector<ClipRect> m_clipStack;
    std::string m_cursorName;
    int m_cursorHotX = 0, m_cursorHotY = 0;
    // Refreshed in RenderFrame once the device test has passed, so skipped frames leave the old
    // position.
    int m_cursorX = 0, m_cursorY = 0;
    std::string m_backgroundName;
    // Null means no background pass, and the frame shows the cleared colour instead.
    plat::gfx::Texture* m_backgroundTexture = nullptr;
    plat::math::Matrix m_backgroundTransform;
    // Red, green, blue and alpha in that order, the order in which RenderFrame passes them to
    // PackColor; the default is opaque black.
    float m_backgroundColor[4] = {0, 0, 0, 1};

    // Managers and the scene this renderer made; the global pointers name the same objects.
    CFontManager* m_fontManager = nullptr;
    CDragManager* m_dragManager = nullptr;
    CTextureSets* m_textureSets = nullptr;
    ::CMeshCache* m_meshCache = nullptr;
    CShaderManager* m_shaderManager = nullptr;
    CDecalManager* m_decalManager = nullptr;
    CInstancingManager* m_instancingManager = nullptr;
    // Deleted after the scene, so it can still be reached while the objects are destroyed.
    CFogOfWar* m_fogOfWar = nullptr;
    CVolumeManager* m_volumeManager = nullptr;
    CVertexLighter* m_vertexLighter = nullptr;
    CRadiosity* m_radiosity = nullptr;
    // Owns the render groups and the lights. The forwarding calls use it without a null test, so
    // it must exist for as long as game code can reach the renderer.
    CSceneMembership* m_scene = nullptr;
    // Not deleted through this pointer, which is dropped just before the font manager is deleted;
    // while null, DrawTexts draws nothing.
    CBitmapFont* m_defaultFont = nullptr;
};

} // namespace graphic
