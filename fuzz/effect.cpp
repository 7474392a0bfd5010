// Effect files: parameters with semantics and annotations, techniques of passes with their
// render states and stage texts, and the "#include" lines between them (checked without a
// device; the stages are not compiled).
// Seeds: data/Shaders/*.fxs fuzz/seeds/effect/*
// Reader: src/platform/gfx/effect.cpp
#include "platform/gfx/effect.h"

#include <string>

namespace {

// An include names no other input: each one is a short text of its own, or missing.
class CFuzzInclude : public plat::gfx::EffectInclude {
public:
    plat::gfx::HRESULT Open(plat::gfx::IncludeType, const char* name, const void*, const void** data,
                            unsigned* bytes) override {
        if (!name || name[0] == 'x')
            return plat::gfx::ERR_NOTAVAILABLE;
        *data = kText;
        *bytes = sizeof kText - 1;
        return plat::gfx::S_OK;
    }
    plat::gfx::HRESULT Close(const void*) override { return plat::gfx::S_OK; }

private:
    static constexpr char kText[] = "float included;\n#include \"again.fxh\"\n";
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInclude include;
    std::string messages;
    plat::gfx::CheckEffectText(data, size, &include, &messages);
    return 0;
}
