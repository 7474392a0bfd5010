/*
 * Creates and deletes the core services behind the global pointers, in pairs of a start and a
 * stop. The steps log through g_console without testing it, so the console has to exist before the
 * first start and outlast the last stop. File services report failure by their result, while input
 * leaves a missing setting to its exception.
 */
#include "core/lifecycle.h"

#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/exceptions.h"
#include "core/file_cache.h"
#include "core/file_config.h"
#include "core/file_system.h"
#include "core/input.h"
#include "core/resource_bundle.h"

namespace {

constexpr std::uint32_t kFileCacheBudget = 2097152;
// The order is the precedence: a file found in both patch3.vbg and patch.vbg is read from
// patch3.vbg.
constexpr const char* kPatchNames[] = {"patch3.vbg", "patch2.vbg", "patch.vbg"};
constexpr const char* kPackNames[] = {"system.vbg", "sound.vbg", "geoscape.vbg", "mission.vbg", "common.vbg"};

void Log(const std::string& text) {
    g_console->Print(text, true, true);
}

// Reads search the packs in opening order: the patches, opened first, win over the packs.
void OpenPacks() {
    Log("Loading patches");
    for (const char* name : kPatchNames) {
        try {
            // A patch may be absent, which is passed over without a log line. The try sits inside
            // the loop so that one bad patch does not keep the others from opening.
            if (g_fileSystem->FileExists(name))
                g_fileSystem->OpenPack(name);
        } catch (const CFileSysException& e) {
            Log(e.GetMessage());
        }
    }
    Log("Loading packs");
    for (const char* name : kPackNames) {
        try {
            g_fileSystem->OpenPack(name);
        } catch (const CFileSysException& e) {
            Log(e.GetMessage());
        }
    }
}

} // namespace

bool StartFileServices() {
    Log("Initializing filesys");
    try {
        g_fileSystem = new CFileSystem("Data");
        g_fileCache = new CFileCache(kFileCacheBudget);
    } catch (const CFileSysException& e) {
        Log(e.GetMessage());
        return false;
    }
    OpenPacks();
    try {
        g_resourceBundle = new CResourceBundle("errorMessages.dat");
    } catch (const CFileSysException& e) {
        Log(e.GetMessage());
        return false;
    }
    return true;
}

void StopFileServices() {
    // Works after a start that stopped halfway: deleting null does nothing, and the file system is
    // tested before its packs are closed.
    delete g_resourceBundle;
    g_resourceBundle = nullptr;
    if (g_fileSystem) {
        g_fileSystem->CloseAllPacks();
        delete g_fileSystem;
        g_fileSystem = nullptr;
    }
    delete g_fileCache;
    g_fileCache = nullptr;
}

namespace config {

void StartConfiguration(bool safeMode) {
    // Logged before the load, so the log names the file even if reading it throws.
    g_console->Printf("Loading configuration from data\\%s",
                      safeMode ? CFileConfig::kSafeFileName : CFileConfig::kFileName);
    g_config = new CFileConfig(safeMode);
}

void StopConfiguration() {
    delete g_config;
    // From here on ReadInputSettings throws, so input has to be initialised while a configuration
    // is running.
    g_config = nullptr;
}

} // namespace config

namespace event {

void StartEvents() {
    g_console->Print("Initializing events", true, true);
    CreateEventDispatcher();
}

void StopEvents() {
    // The hook is set on the class and not on one dispatcher, so it is cleared here and not left
    // for the next StartEvents.
    CEventDispatcher::SetAfterDispatchHook(nullptr);
    DeleteEventDispatcher();
    g_console->Print("event done", true, true);
}

} // namespace event

void StartInput(plat::window::Window* window, std::uint32_t areaWidth, std::uint32_t areaHeight) {
    g_console->Print("Initializing input", true, true);
    // The global is set before Init, so StopInput can still delete the object if Init throws.
    g_input = new TInput();
    g_input->Init();
    g_input->CreateKeyboard(window);
    g_input->CreateMouse(window);
    if (TInputMouse* mouse = g_input->GetMouse()) {
        // The area has to be set before the first update, because a new mouse starts with one of 0
        // by 0. The result codes above are not looked at; a device that was not made is skipped by
        // its null pointer.
        mouse->SetArea(areaWidth, areaHeight);
        mouse->Activate();
    }
    if (TInputKey* keyboard = g_input->GetKeyboard())
        keyboard->Activate();
}

void StopInput() {
    delete g_input;
    g_input = nullptr;
    g_console->Print("input done", true, true);
}
