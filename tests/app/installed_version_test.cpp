// Installed-version detection: the update state from the installed main
// program's version, and where the previous uninstall log is looked for.
#include "app/installed_version.h"

#include "app/install_app.h"
#include "platform/registry.h"
#include "support/win_path.h"
#include "tests/platform/scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>

namespace {

TEST(DecideUpdateState, ComparesFileVersionsAsUnsignedNumbers)
{
    struct Case {
        bool hasVersion;
        std::uint64_t installed;
        int state;
    } cases[] = {
        {true, 0x0006000300070001ull, SameVersion}, {true, 0x0006000300070002ull, NewerInstalled},
        {true, 0x0006000400000000ull, NewerInstalled}, {true, 0x0006000300060009ull, Upgrade},
        {true, 0x0005006300000000ull, Upgrade},  // 5.99.0.0
        {true, 0xFFFF000000000000ull, NewerInstalled}, {false, 0, SameVersion},  // no readable version block
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideUpdateState(c.hasVersion, c.installed, kProductVersion), c.state) << std::hex << c.installed;
}

TEST(PathParent, RemovesTheLastElement)
{
    EXPECT_EQ(winpath::PathParent(L"C:\\A\\Uninstall.exe"), L"C:\\A");
    EXPECT_EQ(winpath::PathParent(L"C:\\Uninstall.exe"), L"C:\\");
    EXPECT_EQ(winpath::PathParent(L"Uninstall.exe"), L"");
}

// An installed product: its folder with the main program (no version
// block), and the maker's key naming it; the keys go again at the end.
class Detection : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(std::filesystem::path(installed));
        std::ofstream(std::filesystem::path(program)) << "no version block here";
        std::unique_ptr<av::platform::registry_key> key;
        bool created = false;
        ASSERT_FALSE(av::platform::create_key(
            registry, L"Software\\Arvell & Divizere", av::platform::key_access::all, key, created));
        ASSERT_FALSE(key->set_value(L"Korvane 6 Path", av::platform::string_value(program)));
    }

    void TearDown() override
    {
        std::unique_ptr<av::platform::registry_key> machine = registry.local_machine();
        machine->delete_subkey_tree(L"Software\\Arvell & Divizere");
        machine->delete_subkey_tree(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane 6");
    }

    av::test::scratch_folder scratch;
    const std::wstring installed = av::test::join(scratch.path(), L"Korvaline 6");
    const std::wstring program = av::test::join(installed, L"Korvane.exe");
    av::platform::registry& registry = av::platform::system_registry();
};

// The log is looked for next to the uninstaller that the program list names
// before the installed program's own folder; loading it gives the folders.
TEST_F(Detection, ThePreviousLogIsFoundNextToTheUninstallerTheProgramListNames)
{
    const std::wstring other = av::test::join(scratch.path(), L"elsewhere");
    std::filesystem::create_directories(std::filesystem::path(other));
    {
        // The uninstaller's folder holds the log; the program's folder does not.
        std::ofstream log(std::filesystem::path(av::test::join(other, L"Uninstall.ulog")), std::ios::binary);
        log << "// Uninstall Log File v1\r\n// warning\r\n// Install Korvaline 6.03g\r\n"
            << "// Install Path : " << std::filesystem::path(installed).string() << "\r\n"
            << "// Shortcut Path : " << std::filesystem::path(other).string() << "\r\n// ----\r\n"
            << "0000:0101:1 -- " << std::filesystem::path(program).string() << "\r\n";
    }
    bool created = false;
    std::unique_ptr<av::platform::registry_key> uninstall;
    ASSERT_FALSE(
        av::platform::create_key(registry, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane 6",
            av::platform::key_access::all, uninstall, created));
    ASSERT_FALSE(
        uninstall->set_value(L"UninstallString", av::platform::string_value(av::test::join(other, L"Uninstall.exe"))));

    CInstallApp app(L"AvDetectionTest");
    EXPECT_EQ(app.FindUninstallLog(), av::test::join(other, L"Uninstall.ulog"));
    app.m_uninstallLog.Load(app.FindUninstallLog());
    EXPECT_EQ(app.m_uninstallLog.installPath, installed);
    EXPECT_EQ(app.m_uninstallLog.previousEntries.size(), 1u);
}

// A log planted beside an installer started from a downloads folder is
// not the installed product's: it is never loaded (the uninstaller would
// later delete what it lists). Beside an installer started from the
// product's own folder, it is.
TEST_F(Detection, ALogBesideTheInstallerCountsOnlyInTheProductsFolder)
{
    const std::wstring downloads = av::test::join(scratch.path(), L"Downloads");
    std::filesystem::create_directories(std::filesystem::path(downloads));
    const std::wstring planted = av::test::join(downloads, L"Uninstall.ulog");
    std::ofstream(std::filesystem::path(planted), std::ios::binary)
        << "// Uninstall Log File v1\r\n// warning\r\n// Install Korvaline 6.03g\r\n// Install Path : "
        << std::filesystem::path(installed).string() << "\r\n// Shortcut Path : x\r\n// ----\r\n"
        << "0000:0101:1 -- C:\\Windows\\System32\\kernel32.dll\r\n";

    CInstallApp app(L"AvDetectionTest");
    // Started from the downloads folder, with no log of the product's:
    // nothing is found, and nothing loaded.
    EXPECT_EQ(app.FindUninstallLog(downloads), L"");
    // Started from the product's own folder, its log there is found.
    const std::wstring own = av::test::join(installed, L"Uninstall.ulog");
    std::filesystem::copy_file(std::filesystem::path(planted), std::filesystem::path(own));
    EXPECT_EQ(app.FindUninstallLog(installed), own);
    // Started from the downloads folder again: the product's own log,
    // never the one beside the installer.
    EXPECT_EQ(app.FindUninstallLog(downloads), own);
}

}  // namespace
