#pragma once
// What the renderer's commands share with the other command groups.
#include <string>

namespace graphic {
class CGraphic;
}

namespace game {

// The renderer; a script error when there is none.
graphic::CGraphic& Renderer();

// The image format of a screenshot by the extension in its lower-cased name.
int ScreenshotFormat(const std::string& lowerName);

} // namespace game
