// Loading the system's own DLLs only, for the programs that run with
// administrator rights (the installer and the product's uninstaller). They
// are started from folders anyone can write to (a downloads folder), and a
// DLL that is not a "known DLL" is looked for in the program's own folder
// first: a file of that name planted there would run with those rights.
//
// So such a program
//  - calls restrict_dll_search_to_system_folder() before anything else, so
//    that every later load by name looks in the system folder only;
//  - imports at load time only known DLLs (kernel32, user32, advapi32, ...);
//    the others (version, bcrypt, comctl32) are delay-loaded, and the hook
//    here loads each of them from the system folder, whatever the search
//    order (cmake/DelayLoad.cmake, checked by the build on every link);
//  - loads a DLL explicitly only through load_system_library, with no
//    plain-load fallback.
#pragma once

#include <windows.h>

namespace av::platform {

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), and the current
// folder taken out of the search (SetDllDirectoryW(L"")). False where the
// system lacks the function (before the update that brought it to Windows
// 7): load_system_library then goes by the system folder's full path.
bool restrict_dll_search_to_system_folder() noexcept;

// The DLL `name` ("version.dll") of the system folder, and its own
// dependencies from there; a name the program's manifest redirects
// (comctl32.dll version 6) comes from the side-by-side assembly the manifest
// names. Null when that fails: no other place is ever tried.
HMODULE load_system_library(const wchar_t* name) noexcept;

}  // namespace av::platform
