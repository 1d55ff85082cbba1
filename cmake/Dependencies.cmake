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
  av_delay_import_library(advapi32 av_delay_advapi32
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
  av_delay_import_library(gdi32 av_delay_gdi32 DeleteObject GetObjectW GetTextExtentPoint32W SelectObject)
  av_delay_import_library(ole32 av_delay_ole32 CoCreateInstance CoInitialize CoTaskMemFree CoUninitialize)
  av_delay_import_library(shell32 av_delay_shell32
    CommandLineToArgvW SHBrowseForFolderW SHChangeNotify SHGetFolderPathW SHGetPathFromIDListW
    SHGetSpecialFolderLocation)
  av_delay_import_library(shlwapi av_delay_shlwapi
    PathFindFileNameW PathIsDirectoryW PathSetDlgItemPathW SHDeleteKeyW SHGetValueW StrIsIntlEqualW)
  av_delay_import_library(user32 av_delay_user32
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
  av_delay_import_library(comctl32 av_delay_comctl32
    InitCommonControlsEx ImageList_Create ImageList_Destroy ImageList_ReplaceIcon)
  av_delay_import_library(version av_delay_version GetFileVersionInfoSizeW GetFileVersionInfoW VerQueryValueW)
  av_delay_import_library(bcrypt av_delay_bcrypt  # Boost's random UUIDs
    BCryptOpenAlgorithmProvider BCryptGenRandom BCryptCloseAlgorithmProvider)
  set(av_delay_libraries)
  set(av_delay_options)
  foreach(dll advapi32 gdi32 ole32 shell32 shlwapi user32 comctl32 version bcrypt)
    list(APPEND av_delay_libraries ${av_delay_${dll}})
    list(APPEND av_delay_options ${av_delay_${dll}_OPTIONS})
  endforeach()
  target_link_libraries(av::system_libs INTERFACE ${av_delay_libraries} uuid)
  target_link_options(av::system_libs INTERFACE ${av_delay_options})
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
