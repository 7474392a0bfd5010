#pragma once
// Screen-space sprites: textured, colour-modulated quads measured in pixels, batched and drawn in
// call order. Begin saves the device states it changes and End restores them, so a state cache
// kept by the caller stays right across a 2-D pass.
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"

#include <vector>

namespace plat::gfx {

enum SpriteFlags : std::uint32_t {
    SPRITE_DONOTSAVESTATE = 0x1,
    SPRITE_DONOTMODIFY_RENDERSTATE = 0x2,
    SPRITE_OBJECTSPACE = 0x4,
    SPRITE_BILLBOARD = 0x8,
    SPRITE_ALPHABLEND = 0x10,
    SPRITE_SORT_TEXTURE = 0x20,
    SPRITE_SORT_DEPTH_FRONTTOBACK = 0x40,
    SPRITE_SORT_DEPTH_BACKTOFRONT = 0x80,
};

class Sprite : public Unknown {
public:
    static HRESULT Create(Device* device, Sprite** sprite);

    HRESULT GetDevice(Device** device);
    HRESULT Begin(std::uint32_t flags);
    HRESULT SetTransform(const math::Matrix* transform);
    HRESULT GetTransform(math::Matrix* transform) const;
    // src null: the whole level 0; centre and position null: the origin.
    HRESULT Draw(Texture* texture, const Rect* src, const math::Vector3* center,
                 const math::Vector3* position, Color color);
    HRESULT Flush();
    HRESULT End();
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();

private:
    explicit Sprite(Device* device);
    ~Sprite() override;
    void SaveState();
    void RestoreState();
    void SetSpriteState();

    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t color;
        float u, v;
    };
    struct Batch {
        Texture* texture;
        std::vector<Vertex> vertices;
    };

    Device* m_device;
    bool m_begun = false;
    std::uint32_t m_flags = 0;
    math::Matrix m_transform;
    std::vector<Batch> m_batches;

    // What Begin saves and End puts back: all render states, the states of the two texture stages
    // and the sampler the sprite uses, and the objects bound to them (with a reference each).
    struct Saved {
        DeviceState state;
        Texture* texture = nullptr;
        std::uint32_t fvf = 0;
        VertexDeclaration* decl = nullptr;
        VertexShader* vs = nullptr;
        PixelShader* ps = nullptr;
        VertexBuffer* stream = nullptr;
        unsigned streamOffset = 0, streamStride = 0;
    } m_saved;
    bool m_hasSaved = false;
};

} // namespace plat::gfx
