/*
 * Shares bitmap fonts by name and counts their users. RequestFont loads a font or adds a
 * reference, GetFont looks it up, and ReleaseFont deletes it once no reference and no keep mark
 * remain. The manager owns the fonts, so a pointer from GetFont is valid until that deletion.
 */
#include "renderer/font_manager.h"

#include "forms/bitmap_font.h"

CFontManager* g_fontManager = nullptr;

CFontManager::~CFontManager() {
    for (auto& [name, entry] : m_fonts) {
        entry.font->Release();
        delete entry.font;
    }
    m_fonts.clear();
}

// A null argument leaves the stored setting alone. Loading uses these settings; fonts already
// loaded are changed through RescaleFonts.
void CFontManager::SetResolution(const float* virtualResolution, const float* screenResolution) {
    if (virtualResolution)
        m_virtual = virtualResolution;
    if (screenResolution)
        m_screen = screenResolution;
}

// The name alone is the key: for a font already loaded, size and keep are ignored.
void CFontManager::RequestFont(const std::string& name, float size, bool keep) {
    auto it = m_fonts.find(name);
    if (it != m_fonts.end()) {
        ++it->second.refCount;
        return;
    }
    auto* font = new CBitmapFont();
    font->Load(name, size, m_virtual, m_screen);
    // Kept even when loading failed: an empty font draws nothing instead of failing every frame.
    m_fonts[name] = Entry{font, 1, keep ? 1 : 0};
}

CBitmapFont* CFontManager::GetFont(const std::string& name) const {
    auto it = m_fonts.find(name);
    return it == m_fonts.end() ? nullptr : it->second.font;
}

// Unknown names give -1, whereas 0 means a font held by its keep mark alone.
int CFontManager::GetReferenceCount(const std::string& name) const {
    auto it = m_fonts.find(name);
    return it == m_fonts.end() ? -1 : it->second.refCount;
}

// The count stops at 0, so a kept font without users can still be removed by a call with
// clearKeep.
void CFontManager::ReleaseFont(const std::string& name, bool clearKeep) {
    auto it = m_fonts.find(name);
    if (it == m_fonts.end())
        return;
    Entry& entry = it->second;
    if (entry.refCount > 0)
        --entry.refCount;
    if (clearKeep)
        entry.keep = 0;
    if (entry.refCount == 0 && entry.keep == 0) {
        entry.font->Release();
        delete entry.font;
        m_fonts.erase(it);
    }
}

// Does not store the resolutions; fonts requested later use those from SetResolution.
void CFontManager::RescaleFonts(const float* virtualResolution, const float* screenResolution) {
    for (auto& [name, entry] : m_fonts)
        entry.font->SetResolution(virtualResolution, screenResolution);
}
