// The installer's entry point. ElevatedEntry runs first, before the run-time
// library's own start-up; then, during static initialisation, in this order:
// the process-level initialisation, then the one application object. Then the
// framework's start runs InitInstance; the process ends when it returns.
#include <windows.h>

#include "app/install_app.h"
#include "app/process_init.h"
#include "platform/win32/system_libraries.h"

extern "C" int WinMainCRTStartup(void);

// The program's real entry point (linked with --entry, app/entry/
// CMakeLists.txt). The installer runs with administrator rights and is
// started from folders anyone can write to, such as a downloads folder: a DLL
// found there under the name of a system DLL would run with those rights. So
// before any other code, every later load by name looks in the system folder
// only; the DLLs that are no known DLLs are delay-loaded from there
// (cmake/DelayLoad.cmake; the build refuses a load-time import of any other
// DLL). Do not add a load-time import or a plain LoadLibrary.
extern "C" int ElevatedEntry(void)
{
    av::platform::restrict_dll_search_to_system_folder();
    return WinMainCRTStartup();
}

namespace {

struct ProcessInitialisation {
    ProcessInitialisation() { InitializeProcess(); }
};

const ProcessInitialisation processInitialisation;
CInstallApp theApp(ApplicationId());

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return AfxWinMain();
}
