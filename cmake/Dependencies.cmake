# Boost (Iostreams with bzip2, Filesystem, System, Format, Uuid, string
# algorithms), libbz2 and GoogleTest.
#  - native: Debian's packages;
#  - windows: the copies scripts/bootstrap.sh cross-built into AV_DEPS_PREFIX,
#    against Debian's Boost headers.
add_library(av::boost INTERFACE IMPORTED)
add_library(av::bz2 INTERFACE IMPORTED)
add_library(av::system_libs INTERFACE IMPORTED)
add_library(av::gtest INTERFACE IMPORTED)

if(WIN32)
  if(NOT EXISTS "${AV_DEPS_PREFIX}/lib/libboost_filesystem.a")
    message(FATAL_ERROR "Cross-built libraries missing in ${AV_DEPS_PREFIX}: run scripts/bootstrap.sh")
  endif()
  target_include_directories(av::boost SYSTEM INTERFACE "${AV_DEPS_PREFIX}/boost-include")
  target_compile_definitions(av::boost INTERFACE BOOST_ALL_NO_LIB BOOST_USE_WINDOWS_H
    BOOST_FILESYSTEM_STATIC_LINK=1 BOOST_IOSTREAMS_STATIC_LINK=1)
  target_link_libraries(av::boost INTERFACE
    "${AV_DEPS_PREFIX}/lib/libboost_iostreams.a" "${AV_DEPS_PREFIX}/lib/libboost_filesystem.a")
  target_include_directories(av::bz2 SYSTEM INTERFACE "${AV_DEPS_PREFIX}/include")
  target_link_libraries(av::bz2 INTERFACE "${AV_DEPS_PREFIX}/lib/libbz2.a")
  # Windows' own libraries the installer and the Boost libraries use.
  # Every DLL but kernel32 and msvcrt delay-loaded, from the system folder
  # only (cmake/DelayLoad.cmake), with the functions the programs use.
  include(DelayLoad)
  av_delay_import_library(av::system_libs advapi32
    AccessCheck AddAccessAllowedAceEx AdjustTokenPrivileges AllocateAndInitializeSid
    ConvertSecurityDescriptorToStringSecurityDescriptorW CreateRestrictedToken CreateWellKnownSid
    CryptAcquireContextW CryptGenRandom CryptReleaseContext DuplicateToken EqualSid FreeSid GetAce
    GetAclInformation GetKernelObjectSecurity GetSecurityDescriptorControl GetSecurityDescriptorDacl
    GetSecurityDescriptorGroup GetSecurityDescriptorLength GetSecurityDescriptorOwner InitializeAcl
    InitializeSecurityDescriptor IsValidSecurityDescriptor LookupPrivilegeValueW MakeSelfRelativeSD
    OpenProcessToken OpenThreadToken PrivilegeCheck RegCloseKey RegCreateKeyExW RegDeleteKeyW RegDeleteValueW
    RegEnumKeyExW RegEnumValueW RegOpenKeyExW RegQueryInfoKeyW RegQueryValueExW RegRestoreKeyW RegSaveKeyW
    RegSetValueExW SetSecurityDescriptorControl SetSecurityDescriptorDacl SetSecurityDescriptorGroup
    SetSecurityDescriptorOwner)
  av_delay_import_library(av::system_libs gdi32 DeleteObject GetObjectW GetTextExtentPoint32W SelectObject)
  av_delay_import_library(av::system_libs ole32 CoCreateInstance CoInitialize CoTaskMemFree CoUninitialize)
  av_delay_import_library(av::system_libs shell32
    CommandLineToArgvW SHBrowseForFolderW SHChangeNotify SHGetFolderPathW SHGetPathFromIDListW
    SHGetSpecialFolderLocation)
  av_delay_import_library(av::system_libs shlwapi
    PathFindFileNameW PathIsDirectoryW PathSetDlgItemPathW SHDeleteKeyW SHGetValueW StrIsIntlEqualW)
  av_delay_import_library(av::system_libs user32
    AppendMenuW CharUpperBuffW CheckDlgButton CheckRadioButton CreateDialogParamW CreateWindowExW DeleteMenu
    DestroyIcon DestroyWindow DialogBoxParamW DispatchMessageW EnableMenuItem EnableWindow EndDialog
    EnumChildWindows EnumThreadWindows EnumWindows EqualRect FindWindowExW GetActiveWindow GetAncestor
    GetClassNameW GetClientRect GetCursor GetDC GetDlgItem GetIconInfo GetLastActivePopup GetMenuState
    GetMenuStringW GetMonitorInfoW GetParent GetSystemMenu GetSystemMetrics GetWindow GetWindowLongW
    GetWindowPlacement GetWindowRect GetWindowTextLengthW GetWindowTextW GetWindowThreadProcessId IntersectRect
    IsDialogMessageW IsDlgButtonChecked IsIconic IsWindow IsWindowEnabled IsWindowVisible KillTimer LoadCursorW
    LoadIconW LoadImageW LoadStringW MapWindowPoints MessageBoxW ModifyMenuW MonitorFromWindow MoveWindow
    OffsetRect PeekMessageW PostMessageW PostQuitMessage ReleaseDC SendMessageW SetCursor SetDlgItemTextW
    SetFocus SetTimer SetWindowLongW SetWindowPos SetWindowTextW ShowWindow SystemParametersInfoW
    TranslateMessage UnionRect UpdateWindow)
  av_delay_import_library(av::system_libs comctl32
    InitCommonControlsEx ImageList_Create ImageList_Destroy ImageList_ReplaceIcon)
  av_delay_import_library(av::system_libs version GetFileVersionInfoSizeW GetFileVersionInfoW VerQueryValueW)
  av_delay_import_library(av::system_libs bcrypt  # Boost's random UUIDs
    BCryptOpenAlgorithmProvider BCryptGenRandom BCryptCloseAlgorithmProvider)
  target_link_libraries(av::system_libs INTERFACE uuid)
  target_include_directories(av::gtest SYSTEM INTERFACE "${AV_DEPS_PREFIX}/include")
  target_link_libraries(av::gtest INTERFACE
    "${AV_DEPS_PREFIX}/lib/libgmock.a" "${AV_DEPS_PREFIX}/lib/libgtest.a")
else()
  find_package(Boost 1.74 REQUIRED COMPONENTS iostreams filesystem)
  target_link_libraries(av::boost INTERFACE Boost::headers Boost::iostreams Boost::filesystem)
  find_package(BZip2 REQUIRED)
  target_link_libraries(av::bz2 INTERFACE BZip2::BZip2)
  find_package(GTest REQUIRED)
  target_link_libraries(av::gtest INTERFACE GTest::gtest GTest::gmock)
  find_package(Iconv)
endif()
