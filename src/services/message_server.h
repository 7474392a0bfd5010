#pragma once
// Teardown of the message server; none is ever started yet.
namespace server {

void DestroyServer();

} // namespace server
