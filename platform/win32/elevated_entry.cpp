// The real entry point of every program of the Windows build that runs with
// administrator rights (the installer and the product's uninstaller), linked
// with --entry by av_elevated_program (cmake/DelayLoad.cmake).
//
// Such a program is started from folders anyone can write to, such as a
// downloads folder: a DLL found there, or in the current folder, under the
// name of a system DLL would run with those rights. So before any other code,
// even the run-time library's own start-up, every later load by name looks in
// the system folder only; the DLLs that are no known DLLs are delay-loaded
// from there (the build refuses a load-time import of any other DLL). Do not
// add a load-time import or a plain LoadLibrary to these programs.
#include "platform/win32/system_libraries.h"

extern "C" int WinMainCRTStartup(void);

extern "C" int ElevatedEntry(void)
{
    av::platform::restrict_dll_search_to_system_folder();
    return WinMainCRTStartup();
}
