#pragma once
// Texture sets: named lists of texture files described by folder patterns with options,
// preloaded a slice of time at a time and freed together.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CTextureSets {
public:
    struct TextureSet {
        std::string setName, fileName;
        std::vector<std::string> lines;
        std::vector<std::string> names;
        std::vector<std::string> pending;
        std::uint8_t compressed = 0;
        std::uint8_t mipMaps = 0;
        std::uint32_t detail = 1;
        std::uint32_t memory = 0;
    };

    int LoadTextureSetFromFile(const std::string& setName, const std::string& fileName, bool preloadNow);
    int PreloadTextureSet(const std::string& setName, std::uint32_t limitMs);
    int FreeTextureSet(const std::string& setName);

    const TextureSet* FindSet(const std::string& setName) const;

    // The names the pattern lines resolve to, in resolution order.
    static std::vector<std::string> ResolveTextureSetLines(const std::vector<std::string>& lines);

private:
    // The most folders one line's pattern expands to.
    static constexpr std::size_t kMostFolders = 4096;

    static void ExpandFolderPattern(const std::vector<std::string>& components, std::size_t index,
                                    const std::string& path, std::vector<std::string>& folders);
    void LoadPendingTextures(TextureSet& set, std::uint32_t limitMs);

    std::map<std::string, TextureSet> m_sets;
};

// Created with the texture manager.
extern CTextureSets* g_textureSets;
