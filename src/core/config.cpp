#include "core/config.h"

namespace config {

CConfig* g_config = nullptr;

} // namespace config
