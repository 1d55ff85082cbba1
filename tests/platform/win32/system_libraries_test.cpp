// Loading the system's own DLLs only: a DLL of that name in the current
// folder is never taken, and a name with a folder in it is refused.
#include "platform/win32/system_libraries.h"

#include "tests/platform/scratch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The string's length comes from the count GetSystemDirectoryW returns.
std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n);
}

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n);
}

// Switches the process's current folder for its scope and restores the previous one in the
// destructor.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder)
    {
        GetCurrentDirectoryW(MAX_PATH, previous_);
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~CurrentFolder() { SetCurrentDirectoryW(previous_); }

private:
    wchar_t previous_[MAX_PATH] = {};
};

TEST(SystemLibraries, ADllComesFromTheSystemFolder)
{
    const HMODULE version = av::platform::load_system_library(L"version.dll");
    ASSERT_NE(version, nullptr);
    const std::wstring path = ModulePath(version);
    const std::wstring folder = SystemFolder();
    // Only the first folder.size() characters are compared, ignoring case, so this checks that the
    // module path starts with the system folder.
    EXPECT_EQ(CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                  static_cast<int>(folder.size()), TRUE),
        CSTR_EQUAL)
        << std::string(path.begin(), path.end());
    FreeLibrary(version);
}

TEST(SystemLibraries, ADllOnlyInTheCurrentFolderIsNotLoaded)
{
    av::test::scratch_folder dir;
    const std::wstring copy = dir / L"avonlyhere.dll";
    ASSERT_TRUE(CopyFileW((SystemFolder() + L"\\version.dll").c_str(), copy.c_str(), FALSE));
    {
        CurrentFolder here(dir.path());
        SetLastError(0);
        // The copy exists only in the current folder, so the load must fail and no module of that
        // name may be mapped.
        EXPECT_EQ(av::platform::load_system_library(L"avonlyhere.dll"), nullptr);
        EXPECT_EQ(GetModuleHandleW(L"avonlyhere.dll"), nullptr);
    }
}

TEST(SystemLibraries, ANameWithAFolderIsRefused)
{
    // A parent-relative path, an absolute path, a forward-slash path, a drive-relative path and an
    // empty name are all refused; the streamed size tells which one failed.
    for (const wchar_t* name : {L"..\\version.dll", L"C:\\windows\\system32\\version.dll", L"sub/version.dll",
             L"C:version.dll", L""}) {
        EXPECT_EQ(av::platform::load_system_library(name), nullptr) << std::wstring(name).size();
    }
    EXPECT_EQ(av::platform::load_system_library(nullptr), nullptr);
}

}  // namespace
