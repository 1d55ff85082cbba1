// The system-folder-only loading of DLLs, and the delay-load hook that makes
// every delay-loaded DLL of the program come from there.
#include "platform/win32/system_libraries.h"

#include <delayimp.h>

#include <cwchar>
#include <string>

namespace av::platform {
namespace {

constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// kernel32 is mapped into every process before any of its code runs: asking
// for it loads nothing.
SetDefaultDllDirectoriesFunction DefaultDirectoriesFunction() noexcept
{
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr)
        return nullptr;
    const FARPROC address = ::GetProcAddress(kernel, "SetDefaultDllDirectories");
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(address));
}

// Whether LoadLibraryExW takes the LOAD_LIBRARY_SEARCH_* flags: the same
// update brought both.
bool HasSearchFlags() noexcept
{
    static const bool has = DefaultDirectoriesFunction() != nullptr;
    return has;
}

// Whether the program's manifest redirects `name` to a side-by-side assembly.
bool IsRedirected(const wchar_t* name) noexcept
{
    ACTCTX_SECTION_KEYED_DATA data {};
    data.cbSize = sizeof(data);
    return ::FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name, &data) != FALSE;
}

// The delay-load helper asks here before it would load a DLL by name with
// the process's search order.
FARPROC WINAPI DelayLoadNotify(unsigned reason, PDelayLoadInfo info)
{
    if (reason != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr)
        return nullptr;
    wchar_t name[MAX_PATH] = {};
    if (::MultiByteToWideChar(CP_ACP, 0, info->szDll, -1, name, MAX_PATH) == 0)
        return nullptr;
    const HMODULE module = load_system_library(name);
    if (module == nullptr) {
        // Not found in the system folder: the helper must not go looking
        // elsewhere. It reports the failure as the program's own error.
        ::RaiseException(
            static_cast<DWORD>(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND)), 0, 0, nullptr);
    }
    return reinterpret_cast<FARPROC>(module);
}

}  // namespace

bool restrict_dll_search_to_system_folder() noexcept
{
    ::SetDllDirectoryW(L"");  // the current folder is never searched
    const SetDefaultDllDirectoriesFunction set = DefaultDirectoriesFunction();
    return set != nullptr && set(kSearchSystem32) != FALSE;
}

HMODULE load_system_library(const wchar_t* name) noexcept
{
    if (name == nullptr || *name == L'\0' || std::wcspbrk(name, L"\\/:") != nullptr)
        return nullptr;
    if (HasSearchFlags())
        return ::LoadLibraryExW(name, nullptr, kSearchSystem32);
    // Without the search flags: the manifest's assembly, which the loader
    // consults before any folder, or the system folder's full path, whose
    // dependencies the loader then takes from that folder first.
    if (IsRedirected(name))
        return ::LoadLibraryW(name);
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += name;
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace av::platform

// The delay-load helper of the C run-time library calls this hook (it
// replaces the library's empty default because this file is linked in by
// every program that calls restrict_dll_search_to_system_folder).
PfnDliHook __pfnDliNotifyHook2 = av::platform::DelayLoadNotify;  // declared extern "C" by <delayimp.h>
