#include "scene/volume_manager.h"

namespace graphic {

CVolumeManager* g_volumeManager = nullptr;

} // namespace graphic
