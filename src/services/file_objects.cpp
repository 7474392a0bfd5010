/*
 * Keeps the installed file objects pointer and throws while it is null.
 */
#include "services/file_objects.h"

namespace game {

CFileObjects* g_fileObjects = nullptr;

CFileObjects& FileObjects() {
    if (!g_fileObjects)
        throw COurException("The game objects are not started: no text files or packs.");
    return *g_fileObjects;
}

} // namespace game
