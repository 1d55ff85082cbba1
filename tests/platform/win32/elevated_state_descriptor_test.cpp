// The access list of a folder of elevated state, read by Windows' own
// security functions from the descriptor in memory (Wine keeps no list on
// disk): what the system makes of the bytes, and whom it lets in.
#include "platform/elevated_state.h"

#include "tests/platform/scratch.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct LocalText {
    wchar_t* text = nullptr;
    ~LocalText()
    {
        if (text != nullptr)
            LocalFree(text);
    }
};

struct Handle {
    HANDLE h = nullptr;
    ~Handle()
    {
        if (h != nullptr)
            CloseHandle(h);
    }
};

TEST(ProtectedFolderDescriptorWin32, TheSystemReadsAProtectedListForAdministratorsAndSystem)
{
    std::vector<std::uint8_t> d = av::platform::protected_folder_descriptor();
    ASSERT_TRUE(IsValidSecurityDescriptor(d.data()));
    EXPECT_EQ(GetSecurityDescriptorLength(d.data()), d.size());
    LocalText sddl;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        d.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &sddl.text, nullptr));
    EXPECT_STREQ(sddl.text, L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
}

// The access check of a token against the descriptor: full control for the
// administrator the installer runs as; nothing for the same user whose
// Administrators group only denies (an ordinary user).
DWORD GrantedTo(HANDLE token, std::vector<std::uint8_t>& d)
{
    GENERIC_MAPPING mapping {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    std::uint64_t privileges[8] = {};
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL status = FALSE;
    if (!AccessCheck(d.data(), token, MAXIMUM_ALLOWED, &mapping, reinterpret_cast<PPRIVILEGE_SET>(privileges),
            &privilegesSize, &granted, &status))
        return 0xFFFFFFFFu;
    return status ? granted : 0;
}

TEST(ProtectedFolderDescriptorWin32, AdministratorsGetFullControlAndAnOrdinaryUserNothing)
{
    std::vector<std::uint8_t> d = av::platform::protected_folder_descriptor();
    // AccessCheck wants an owner and a group in the descriptor: the test's
    // own copy in absolute form gets them.
    SECURITY_DESCRIPTOR absolute {};
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(d.data(), &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(acl, nullptr);
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE));
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD adminsSize = sizeof(admins);
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, admins, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorGroup(&absolute, admins, FALSE));
    std::vector<std::uint8_t> relative(4096);
    DWORD size = static_cast<DWORD>(relative.size());
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, relative.data(), &size));

    Handle process;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process.h));
    Handle administrator;
    ASSERT_TRUE(DuplicateToken(process.h, SecurityImpersonation, &administrator.h));
    EXPECT_EQ(GrantedTo(administrator.h, relative), static_cast<DWORD>(FILE_ALL_ACCESS));

    SID_AND_ATTRIBUTES denyOnly {admins, 0};
    Handle restricted;
    ASSERT_TRUE(CreateRestrictedToken(process.h, 0, 1, &denyOnly, 0, nullptr, 0, nullptr, &restricted.h));
    Handle user;
    ASSERT_TRUE(DuplicateToken(restricted.h, SecurityImpersonation, &user.h));
    EXPECT_EQ(GrantedTo(user.h, relative) & (FILE_WRITE_DATA | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | DELETE), 0u);
}

// The machine's own folder operation accepts the descriptor.
TEST(ProtectedFolderDescriptorWin32, TheMachineMakesAFolderWithIt)
{
    av::test::scratch_folder dir;
    const std::wstring folder = dir / L"state";
    ASSERT_FALSE(av::platform::system_file_system().create_protected_folder(folder));
    EXPECT_TRUE(av::platform::is_folder(av::platform::system_file_system(), folder));
    EXPECT_EQ(av::platform::system_file_system().create_protected_folder(folder),
        std::error_code(ERROR_ALREADY_EXISTS, std::system_category()));
}

}  // namespace
