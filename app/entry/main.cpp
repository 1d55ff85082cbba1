// The installer's entry point. ElevatedEntry (platform/win32/elevated_entry.cpp)
// runs first, before the run-time library's own start-up; then, during static
// initialisation, in this order: the process-level initialisation, then the
// one application object. Then the framework's start runs InitInstance; the
// process ends when it returns.
#include <windows.h>

#include "app/install_app.h"
#include "app/process_init.h"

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
