#pragma once
// The rendering device: the platform's state model (render, sampler and texture-stage states with
// their defaults, transforms, lights, material) drawn through OpenGL 3.3 core. Fixed-function
// state becomes generated GLSL programs, cached by the state that shapes them. Every frame is
// drawn into an off-screen back buffer whose rows run top first, so read-back needs no flip;
// Present copies it to the window and draws the hardware cursor over it.
#include "platform/gfx/ffp_programs.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::window {
class Window;
}

namespace plat::gfx {

class Shader;
class VertexShader;
class PixelShader;

// The device's render state as one value: every render state, the sampler states of each sampler
// and the texture-stage states of each stage. A copy saves it; Device::SetState puts it back.
struct DeviceState {
    std::array<std::uint32_t, kRenderStateCount> render{};
    std::array<std::array<std::uint32_t, kSamplerStateCount>, kMaxSamplers> samplers{};
    std::array<std::array<std::uint32_t, kTextureStageStateCount>, kMaxTextureStages> stages{};

    bool operator==(const DeviceState&) const = default;
};

class Device : public Unknown {
public:
    // Creates the GL context on the window (an OpenGL-capable native window).
    static HRESULT Create(window::Window* window, std::uint32_t behaviorFlags, PresentParameters* params,
                          Device** device);

    // Presentation and loss.
    HRESULT TestCooperativeLevel();
    HRESULT Reset(PresentParameters* params);
    HRESULT Present(const Rect* src = nullptr, const Rect* dst = nullptr, void* window = nullptr,
                    const void* dirty = nullptr);
    // Test hook: the device is lost until the next TestCooperativeLevel, then needs a Reset.
    void SimulateDeviceLoss();
    bool IsLost() const { return m_lostState != 0; }
    HRESULT GetRasterStatus(unsigned swapChain, RasterStatus* status);
    // While on, Present waits for the vertical blank: through the window's swap interval where the
    // window system takes one, else (no display, or no swap control) by keeping presents one
    // refresh period apart, at the configured rate or the display's (60 Hz when neither is known).
    void SetVerticalBlankWait(bool on);
    // Whether the swap interval does the waiting (read by the tests).
    bool SwapIntervalWaits() const { return m_swapIntervalWaits; }
    HRESULT GetDeviceCaps(Caps* caps) const;
    HRESULT GetCreationParameters(CreationParameters* params) const;
    HRESULT GetDisplayMode(unsigned swapChain, DisplayMode* mode) const;
    unsigned GetAvailableTextureMem() const;
    const PresentParameters& GetPresentParameters() const { return m_params; }

    // Back buffer and render targets (references added to returned surfaces).
    HRESULT GetBackBuffer(unsigned swapChain, unsigned index, unsigned type, Surface** surface);
    HRESULT GetRenderTarget(unsigned index, Surface** surface);
    HRESULT SetRenderTarget(unsigned index, Surface* surface);
    HRESULT GetDepthStencilSurface(Surface** surface);
    HRESULT SetDepthStencilSurface(Surface* surface);
    // Copies a render target into a memory surface of the same size.
    HRESULT GetRenderTargetData(Surface* renderTarget, Surface* destination);
    // Reads the back buffer as ARGB words, rows top first.
    bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, unsigned& width, unsigned& height);

    // Resources.
    HRESULT CreateTexture(unsigned width, unsigned height, unsigned levels, std::uint32_t usage,
                          Format format, Pool pool, Texture** texture, void* shared = nullptr);
    HRESULT CreateVertexBuffer(unsigned length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                               VertexBuffer** buffer, void* shared = nullptr);
    HRESULT CreateIndexBuffer(unsigned length, std::uint32_t usage, Format format, Pool pool,
                              IndexBuffer** buffer, void* shared = nullptr);
    HRESULT CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration);
    HRESULT CreateOffscreenPlainSurface(unsigned width, unsigned height, Format format, Pool pool,
                                        Surface** surface, void* shared = nullptr);
    HRESULT CreateRenderTarget(unsigned width, unsigned height, Format format, MultiSampleType multiSample,
                               std::uint32_t quality, bool lockable, Surface** surface,
                               void* shared = nullptr);
    HRESULT CreateDepthStencilSurface(unsigned width, unsigned height, Format format,
                                      MultiSampleType multiSample, std::uint32_t quality, bool discard,
                                      Surface** surface, void* shared = nullptr);
    // Shaders: GLSL stage sources; errors get the compiler's messages.
    HRESULT CreateVertexShader(const std::string& source, VertexShader** shader,
                               std::string* errors = nullptr);
    HRESULT CreatePixelShader(const std::string& source, PixelShader** shader, std::string* errors = nullptr);

    // Frame.
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(unsigned count, const Rect* rects, std::uint32_t flags, Color color, float z,
                  std::uint32_t stencil);

    // States.
    HRESULT SetRenderState(RenderState state, std::uint32_t value);
    HRESULT GetRenderState(RenderState state, std::uint32_t* value) const;
    HRESULT SetSamplerState(unsigned sampler, SamplerState type, std::uint32_t value);
    HRESULT GetSamplerState(unsigned sampler, SamplerState type, std::uint32_t* value) const;
    HRESULT SetTextureStageState(unsigned stage, TextureStageState type, std::uint32_t value);
    HRESULT GetTextureStageState(unsigned stage, TextureStageState type, std::uint32_t* value) const;
    // All of the states above at once.
    const DeviceState& GetState() const { return m_state; }
    void SetState(const DeviceState& state);
    HRESULT SetTexture(unsigned stage, Texture* texture);
    // Adds a reference.
    HRESULT GetTexture(unsigned stage, Texture** texture);
    HRESULT SetTransform(std::uint32_t type, const math::Matrix* matrix);
    HRESULT GetTransform(std::uint32_t type, math::Matrix* matrix) const;
    HRESULT MultiplyTransform(std::uint32_t type, const math::Matrix* matrix);
    HRESULT SetLight(unsigned index, const Light* light);
    HRESULT GetLight(unsigned index, Light* light) const;
    HRESULT LightEnable(unsigned index, bool enable);
    HRESULT GetLightEnable(unsigned index, bool* enable) const;
    HRESULT SetMaterial(const Material* material);
    HRESULT GetMaterial(Material* material) const;
    HRESULT SetViewport(const Viewport* viewport);
    HRESULT GetViewport(Viewport* viewport) const;
    HRESULT SetScissorRect(const Rect* rect);
    HRESULT GetScissorRect(Rect* rect) const;

    // Vertex input.
    HRESULT SetFVF(std::uint32_t fvf);
    HRESULT GetFVF(std::uint32_t* fvf) const;
    HRESULT SetVertexDeclaration(VertexDeclaration* declaration);
    HRESULT GetVertexDeclaration(VertexDeclaration** declaration);
    HRESULT SetStreamSource(unsigned stream, VertexBuffer* buffer, unsigned offset, unsigned stride);
    HRESULT GetStreamSource(unsigned stream, VertexBuffer** buffer, unsigned* offset, unsigned* stride);
    HRESULT SetIndices(IndexBuffer* buffer);
    HRESULT GetIndices(IndexBuffer** buffer);
    HRESULT SetVertexShader(VertexShader* shader);
    HRESULT GetVertexShader(VertexShader** shader);
    HRESULT SetPixelShader(PixelShader* shader);
    HRESULT GetPixelShader(PixelShader** shader);
    // Constants c[start..] of the shader stages (the GLSL arrays vsConst and psConst).
    HRESULT SetVertexShaderConstantF(unsigned start, const float* data, unsigned count4);
    HRESULT SetPixelShaderConstantF(unsigned start, const float* data, unsigned count4);

    // Drawing.
    HRESULT DrawPrimitive(PrimitiveType type, unsigned startVertex, unsigned primitiveCount);
    HRESULT DrawIndexedPrimitive(PrimitiveType type, int baseVertex, unsigned minIndex, unsigned numVertices,
                                 unsigned startIndex, unsigned primitiveCount);
    HRESULT DrawPrimitiveUP(PrimitiveType type, unsigned primitiveCount, const void* vertices,
                            unsigned stride);
    HRESULT DrawIndexedPrimitiveUP(PrimitiveType type, unsigned minIndex, unsigned numVertices,
                                   unsigned primitiveCount, const void* indices, Format indexFormat,
                                   const void* vertices, unsigned stride);

    // Hardware cursor: an A8R8G8B8 image with its hot spot, drawn over the presented frame only.
    HRESULT SetCursorProperties(unsigned hotX, unsigned hotY, Surface* image);
    void SetCursorPosition(int x, int y, std::uint32_t flags);
    // Returns the previous visibility.
    bool ShowCursor(bool show);
    // Test access to the cursor's presented position.
    void GetCursorState(int& x, int& y, bool& shown) const;

    // Effects: a program that replaces the generated one while set (0: none), with a hook that
    // uploads its uniforms before each draw.
    void SetProgramOverride(unsigned program, std::function<void(unsigned program)> uploader);
    // Attribute and sampler conventions shared by shaders and effects.
    static std::string VertexPrelude();
    static std::string FragmentPrelude();
    // Links a program from stage sources (the prelude is added); 0 and messages on failure.
    unsigned LinkProgram(const std::string& vertexBody, const std::string& fragmentBody, std::string* errors);

    // Hands the GL context to the calling thread (which then draws and presents) and back. Only one
    // thread may draw at a time; the caller serialises the hand-over.
    bool AcquireContext();
    void ReleaseContext();

    // Deferred deletion of GL objects released on any thread.
    void QueueDelete(unsigned kind, unsigned name);
    const std::shared_ptr<DeviceLink>& Link() const { return m_link; }
    bool IsMainThread() const;

private:
    Device() = default;
    ~Device() override;
    HRESULT Init(window::Window* window, std::uint32_t flags, PresentParameters* params);
    HRESULT CreateBackBuffer();
    void ReleaseBackBuffer();
    void SetDefaultStates();
    void FlushDeletes();
    void BindTarget();
    HRESULT Draw(PrimitiveType type, unsigned primitiveCount, int baseVertex, const void* userVertices,
                 unsigned userStride, const void* userIndices, unsigned indexSize, unsigned startIndex,
                 unsigned vertexCount);
    bool SetupVertexInput(int baseVertex, const void* userVertices, unsigned userStride, unsigned vertexCount,
                          bool& pretransformed);
    void ApplyRasterState();
    void RefreshActiveLights();
    math::Matrix& TransformSlot(std::uint32_t type);
    const math::Matrix& Transform(std::uint32_t type) const;
    void ApplySamplersAndTextures(unsigned units);

public:
    // Forgets which GL objects are bound (after GL calls made outside the draw path).
    void InvalidateBindings();

private:
    void UploadUniforms(GlProgram& program, bool pretransformed, bool points);
    const std::vector<VertexElement>& CurrentElements();
    void DrawCursor();

    struct StreamSource {
        VertexBuffer* buffer = nullptr;
        unsigned offset = 0, stride = 0;
    };

    void ApplySwapInterval();
    void PacePresent();

    std::shared_ptr<DeviceLink> m_link = std::make_shared<DeviceLink>();
    std::unordered_map<unsigned, std::unique_ptr<GlProgram>> m_overridePrograms;
    unsigned m_clientWidth = 0, m_clientHeight = 0;
    bool m_targetDirty = true;
    window::Window* m_window = nullptr;
    void* m_context = nullptr; // SDL_GLContext
    std::uint32_t m_behaviorFlags = 0;
    PresentParameters m_params;
    unsigned m_bbWidth = 0, m_bbHeight = 0;
    int m_lostState = 0; // 0 fine, 1 lost, 2 needs a reset
    bool m_verticalBlankWait = false;
    bool m_swapIntervalWaits = false;
    std::chrono::steady_clock::time_point m_nextPresent;
    bool m_sizeChangeReported = false;
    bool m_inScene = false;
    std::uintptr_t m_mainThread = 0;

    Surface* m_backBuffer = nullptr;
    Surface* m_autoDepth = nullptr;
    Surface* m_renderTarget = nullptr;
    Surface* m_depthStencil = nullptr;

    DeviceState m_state;
    std::array<Texture*, kMaxSamplers> m_textures{};
    // View, projection and the texture transforms by type; the world matrix; any other world
    // matrix by its index.
    std::array<math::Matrix, TS_TEXTURE0 + 8> m_transforms;
    math::Matrix m_world;
    std::map<std::uint32_t, math::Matrix> m_otherTransforms;
    std::map<unsigned, Light> m_lights;
    std::map<unsigned, bool> m_lightEnabled;
    // The first eight enabled lights by index, as the generated programs are made for them.
    std::uint8_t m_activeLightCount = 0;
    std::array<std::uint8_t, 8> m_activeLightTypes{};
    Material m_material;
    Viewport m_viewport;
    Rect m_scissor;

    std::uint32_t m_fvf = 0;
    VertexDeclaration* m_decl = nullptr;
    std::vector<VertexElement> m_fvfElements;
    std::uint32_t m_fvfElementsFor = 0xffffffffu;
    std::array<StreamSource, 16> m_streams{};
    IndexBuffer* m_indices = nullptr;
    VertexShader* m_vs = nullptr;
    PixelShader* m_ps = nullptr;
    std::vector<float> m_vsConst = std::vector<float>(256 * 4, 0.0f);
    std::vector<float> m_psConst = std::vector<float>(32 * 4, 0.0f);

    std::unique_ptr<FfpPrograms> m_programs;
    std::uint32_t m_uniformGeneration = 1, m_worldGeneration = 1;
    GlProgram* m_lastProgram = nullptr;
    unsigned m_lastUserVs = 0, m_lastUserPs = 0;
    FfpVertexState m_lastVs;
    FfpFragmentState m_lastFs;
    std::array<unsigned, kMaxSamplers> m_boundTextures{};
    std::array<unsigned, kMaxSamplers> m_boundSamplers{};
    std::uint32_t m_enabledAttributes = 0;
    unsigned m_programOverride = 0;
    std::function<void(unsigned)> m_overrideUploader;

    unsigned m_vao = 0;
    unsigned m_streamBuffer = 0, m_streamIndexBuffer = 0;
    unsigned m_whiteTexture = 0;
    std::array<unsigned, kMaxSamplers> m_glSamplers{};
    std::array<bool, kMaxSamplers> m_samplerDirty{};
    bool m_rasterDirty = true;

    std::mutex m_deleteMutex;
    std::vector<std::pair<unsigned, unsigned>> m_deletes;
    std::atomic<bool> m_deletesQueued{false};

    // Cursor.
    std::vector<std::uint32_t> m_cursorPixels;
    unsigned m_cursorWidth = 0, m_cursorHeight = 0, m_cursorHotX = 0, m_cursorHotY = 0;
    unsigned m_cursorTexture = 0, m_cursorProgram = 0;
    int m_cursorX = 0, m_cursorY = 0;
    bool m_cursorShown = false;
};

} // namespace plat::gfx
