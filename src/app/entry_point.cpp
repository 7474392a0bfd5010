#include "app/entry_point.h"

#include "app/vantrell_app.h"
#include "core/core.h"
#include "platform/gfx/direct3d.h"
#include "platform/os/clock.h"
#include "platform/os/instance_lock.h"
#include "platform/os/message_box.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/random.h"
#include "platform/window/message_queue.h"
#include "scripts/scripts.h"
#include "services/services.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kVersion = "Qax:Quorvanthi game engine v 1.05";
constexpr const char* kMutexName = "Qax: Quorvanthi-Mutex";
constexpr const char* kDefaultScript = "start.vscr";

void Log(const std::string& text) {
    g_console->Print(text, true, true);
}

// A start-up error: the key goes to the log, its text to a message box.
void ShowStartupError(const char* key) {
    std::string text = g_resourceBundle ? g_resourceBundle->GetMessage(key) : std::string(key);
    Log(key);
    plat::os::ShowMessageBox("Error", text, plat::os::MessageBoxIcon::Error);
}

// Whether the running instance's folder (as its lock names it) is surely not ours; when either is
// unknown the log is left alone, as it may be the running instance's.
bool IsOtherFolder(const std::string& holderFolder, const std::string& ownFolder) {
    return !holderFolder.empty() && !ownFolder.empty() && !plat::os::SameFolder(holderFolder, ownFolder);
}

// One pass: a fresh application object, initialised and run. Answers the code of the pass.
int RunPass(bool restarted) {
    int code = 0;
    CVantrellApp* app = nullptr;
    try {
        app = new CVantrellApp();
        std::string script = kDefaultScript;
        const std::vector<std::string>& args = plat::os::CommandLineArguments();
        const int n = static_cast<int>(args.size());
        const bool firstIsScript = n > 0 && args[0].find(".vscr") != std::string::npos;
        if (firstIsScript)
            script = args[0];
        if (app->Init(script, n, args, firstIsScript, restarted)) {
            Log("Initialization done");
            g_console->SetVisible(false);
            code = app->Run();
        } else {
            code = 1; // an application that could not start must not report success
        }
    } catch (const scripts::CScriptException& e) {
        Log(e.GetMessage());
        if (!e.GetTrace().empty())
            Log(e.GetTrace());
        code = 1;
    } catch (const COurException& e) {
        Log(e.GetMessage());
        code = 1;
    }
    delete app;
    return code;
}

} // namespace

int RunEntryPoint() {
    // The instance lock is tried before anything reaches the log file, so a refused second start
    // leaves the running instance's "console.txt" alone; the refusal itself is reported at its
    // place in the start-up order. The running instance names its working folder in the lock: a
    // copy refused from another folder writes its own log there, which then tells why it ended.
    const std::string workingFolder = plat::os::CurrentFolder();
    plat::os::InstanceLock instanceLock;
    const bool onlyInstance = instanceLock.Create(kMutexName, workingFolder);
    if (onlyInstance || IsOtherFolder(instanceLock.GetHolderNote(), workingFolder))
        g_console->OpenLog();

    g_console->SetVisible(false);
    Log(FormatText("%s - %s, %s", kVersion, __DATE__, __TIME__));

    if (!StartFileServices()) {
        StopFileServices();
        return 1;
    }

    if (!onlyInstance) {
        ShowStartupError("ERROR_MULTIPLE_INSTANCES");
        StopFileServices();
        return 1;
    }

    // The graphics hardware must be there and offer pixel shaders; the renderer makes its own
    // adapter object later.
    plat::gfx::Direct3D* direct3d = plat::gfx::Direct3D::Create(plat::gfx::kSdkVersion);
    if (!direct3d) {
        ShowStartupError("ERROR_MISSING_DIRECTX9");
        StopFileServices();
        return 1;
    }
    plat::gfx::Caps caps;
    const bool capsRead = direct3d->GetDeviceCaps(0, plat::gfx::DEVTYPE_HAL, &caps) == plat::gfx::S_OK;
    direct3d->Release();
    if (!capsRead || ((caps.pixelShaderVersion >> 8) & 0xFF) == 0) {
        ShowStartupError("ERROR_INVALID_HARDWARE");
        StopFileServices();
        return 1;
    }

    TakeClockZeroPoint();
    plat::os::Srand(static_cast<std::uint32_t>(plat::os::TimeOfDaySeconds()));

    // The units of every pass are listed in one set, which a restart does not empty.
    game::StartAllocatedUnits();
    int code = 0;
    bool restarted = false;
    do {
        code = RunPass(restarted);
        restarted = true;
        plat::window::ResetQueue();
    } while (code == 100);
    game::StopAllocatedUnits();

    if (code != 0) {
        Log("Exiting with error");
        std::string crashName = g_console->KeepCrashCopy();
        plat::os::ShowMessageBox("Error",
                                 g_resourceBundle->GetMessage("INTERNAL_ERROR_OCCURED_P1", 1, &crashName),
                                 plat::os::MessageBoxIcon::Exclamation);
    } else {
        Log("Exiting OK");
    }
    StopFileServices();
    Log("filesys done");
    CVantrellApp::ReleaseConsoleWindows();
    instanceLock.Release();
    return code;
}
