#pragma once
// The text file and pack classes as the file and dump commands see them. The game objects
// library provides them and installs itself here at start-up, so that these commands need
// nothing of it but this interface.
#include "core/core.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>

namespace game {

class CFileObjects {
public:
    virtual ~CFileObjects() = default;

    // A new text file object reading the stream, which it takes over, under the name.
    virtual scripts::CScriptObject* NewInputFile(std::unique_ptr<CStream> stream,
                                                 const std::string& name) = 0;
    // A new text file object writing the disk file of the name under the data folder; the file
    // replaces what stood there when it is closed. CFileSysException when it cannot be created.
    virtual scripts::CScriptObject* NewOutputFile(const std::string& name) = 0;
    // Writes the bytes of the text, nothing added, into an output file object; a write that
    // fails, or a closed file, throws scripts::CScriptException.
    virtual void WriteText(scripts::CScriptObject* outputFile, const std::string& text) = 0;
    // Closes an input or an output file object; any other object is left alone.
    virtual void CloseFile(scripts::CScriptObject* file) = 0;
    // A new pack object around a pack read from a file, or around a new pack to be written.
    virtual scripts::CScriptObject* NewPack(std::unique_ptr<CBigFile> pack, bool forReading) = 0;
};

// Installed by the game objects from their start-up to their shutdown.
extern CFileObjects* g_fileObjects;

// The installed file objects; COurException when the game objects are not started.
CFileObjects& FileObjects();

} // namespace game
