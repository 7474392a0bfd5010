// Animation descriptions: characters, states, directions, pieces and their order tables, read
// and numbered, then an animation of every part of the first direction built from them.
// Seeds: data/sprites/*/*.txt tests/datafiles/anim_fixture.h
// Reader: src/datafiles/anim_keywords.cpp src/datafiles/anim_order_keywords.cpp
// src/datafiles/anim_handler.cpp
#include "core/core.h"
#include "datafiles/datafiles.h"
#include "support/fuzz_engine.h"

namespace {

AnimStruct::CDirectory* firstChild(AnimStruct::CDirectory* node) {
    return node && node->HasChildren() ? node->GetChildren().begin()->second : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    auto stream = fuzz::InputStream(data, size, "fuzz.txt");
    AnimStruct::CAnimHandler handler;
    try {
        AnimStruct::CRootKeyword* entry = handler.load(stream.get(), true);
        AnimStruct::CDirectory* character = firstChild(entry);
        AnimStruct::CDirectory* animation = character ? character->findNode("animation") : nullptr;
        AnimStruct::CDirectory* state = firstChild(animation);
        AnimStruct::CDirectory* direction = firstChild(state);
        if (direction) {
            AnimStruct::CAnimationRequest request;
            request.character = character->GetName();
            request.state = state->GetName();
            request.direction = direction->GetName();
            for (const auto& [key, piece] : direction->GetChildren())
                request.parts.push_back(piece->GetName());
            std::unique_ptr<AnimStruct::CAnimation> built(handler.CreateAnimation(request));
        }
    } catch (const COurException&) {
    }
    return 0;
}
