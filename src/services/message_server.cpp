#include "services/message_server.h"

namespace server {

void DestroyServer() {}

} // namespace server
