#include "app/entry_point.h"

#include "app/vantrell_app.h"
#include "core/clock_zero.h"
#include "core/console.h"
#include "core/exceptions.h"
#include "core/string_helpers.h"
#include "platform/os/clock.h"
#include "platform/os/instance_lock.h"
#include "platform/os/message_box.h"
#include "platform/os/process.h"
#include "platform/os/random.h"
#include "platform/window/message_queue.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kVersion = "Qax:Quorvanthi game engine v 1.05";
constexpr const char* kMutexName = "Qax: Quorvanthi-Mutex";
constexpr const char* kDefaultScript = "start.vscr";

void Log(const std::string& text) { g_console->Print(text, true, true); }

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
    // place in the start-up order.
    plat::os::InstanceLock instanceLock;
    const bool onlyInstance = instanceLock.Create(kMutexName);
    if (onlyInstance)
        g_console->OpenLog();

    g_console->SetVisible(false);
    Log(FormatText("%s - %s, %s", kVersion, __DATE__, __TIME__));

    if (!onlyInstance) {
        Log("ERROR_MULTIPLE_INSTANCES");
        plat::os::ShowMessageBox("Error", "ERROR_MULTIPLE_INSTANCES", plat::os::MessageBoxIcon::Error);
        return 1;
    }

    TakeClockZeroPoint();
    plat::os::Srand(static_cast<std::uint32_t>(plat::os::TimeOfDaySeconds()));

    int code = 0;
    bool restarted = false;
    do {
        code = RunPass(restarted);
        restarted = true;
        plat::window::ResetQueue();
    } while (code == 100);

    if (code != 0) {
        Log("Exiting with error");
        std::string crashName = g_console->KeepCrashCopy();
        plat::os::ShowMessageBox("Error", crashName, plat::os::MessageBoxIcon::Exclamation);
    } else {
        Log("Exiting OK");
    }
    Log("filesys done");
    CVantrellApp::ReleaseConsoleWindows();
    instanceLock.Release();
    return code;
}
