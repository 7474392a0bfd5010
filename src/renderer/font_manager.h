#pragma once
// Shared bitmap fonts by name (case-sensitive), counted by reference with a keep flag, scaled
// with the renderer's resolution records.
#include <map>
#include <string>

class CBitmapFont;

class CFontManager {
public:
    CFontManager() = default;
    ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // Each resolution is a (width, height) pair of floats owned by the renderer; null keeps the
    // one held.
    void SetResolution(const float* virtualResolution, const float* screenResolution);
    void RequestFont(const std::string& name, float size, bool keep);
    CBitmapFont* GetFont(const std::string& name) const;
    void ReleaseFont(const std::string& name, bool clearKeep);
    void RescaleFonts(const float* virtualResolution, const float* screenResolution);

    std::size_t GetFontCount() const { return m_fonts.size(); }
    int GetReferenceCount(const std::string& name) const;

private:
    struct Entry {
        CBitmapFont* font = nullptr;
        int refCount = 0;
        int keep = 0;
    };

    const float* m_virtual = nullptr;
    const float* m_screen = nullptr;
    std::map<std::string, Entry> m_fonts;
};

// Created by the renderer.
extern CFontManager* g_fontManager;
