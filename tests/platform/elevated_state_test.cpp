// The one place of elevated state: where it lies on a machine, which paths
// count as inside it, a run folder made anew and removed when empty, and the
// access list a folder of it is made with, read back from the descriptor's
// bytes (Wine keeps no access lists on disk, so the list is checked here).
#include "platform/elevated_state.h"

#include "platform/fault_injection.h"
#include "platform/win_error.h"
#include "tests/platform/scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

namespace av::platform {
namespace {

using test::join;
using test::scratch_folder;

// The known folders resolve below the scratch folder, with dir/Temp as the user's temporary
// folder. windows is the folder that the elevated root is expected to lie in.
class ElevatedStateTest : public ::testing::Test {
protected:
    scratch_folder dir;
    rooted_known_folders folders {dir.path(), dir / L"Temp"};
    std::wstring windows = join(dir.path(), L"Windows");
    std::wstring root = join(windows, L"Arvell & Divizere Setup");

    // A false error value means success here. The Windows folder must exist before any place can
    // be located below it.
    void SetUp() override { ASSERT_FALSE(system_file_system().create_folder(windows)); }

    // A failure to locate is recorded without stopping the test, and the places are still returned
    // for checking.
    elevated_places places(elevated_run run)
    {
        elevated_places p;
        EXPECT_FALSE(locate_elevated_state(folders, run, p));
        return p;
    }
};

TEST_F(ElevatedStateTest, PlacesLieBelowTheWindowsFolder)
{
    // An install run gets a journal and no uninstaller copy. An uninstall run gets the copy and no
    // journal.
    const elevated_places install = places(elevated_run::install);
    EXPECT_EQ(install.root, root);
    EXPECT_EQ(install.run_folder, join(root, L"Install"));
    EXPECT_EQ(install.journal, join(join(root, L"Install"), L"Install.journal"));
    EXPECT_TRUE(install.uninstaller_copy.empty());

    const elevated_places uninstall = places(elevated_run::uninstall);
    EXPECT_EQ(uninstall.root, root);
    EXPECT_EQ(uninstall.run_folder, join(root, L"Uninstall"));
    EXPECT_EQ(uninstall.uninstaller_copy, join(join(root, L"Uninstall"), L"Uninstall.exe"));
    EXPECT_TRUE(uninstall.journal.empty());

    // Nothing is made by looking.
    EXPECT_FALSE(is_folder(system_file_system(), root));
}

TEST_F(ElevatedStateTest, WithoutAWindowsFolderThereIsNoPlace)
{
    fault_plan plan;
    faulty_known_folders faulty(folders, plan);
    // Every known-folder lookup fails. locate_elevated_state then returns file_not_found and
    // leaves the output untouched: root keeps "kept".
    plan.fail_when([](operation op, const std::wstring&) { return op == operation::known_folder; });
    elevated_places p;
    p.root = L"kept";
    EXPECT_EQ(locate_elevated_state(faulty, elevated_run::install, p), win_error::make(win_error::file_not_found));
    EXPECT_EQ(p.root, L"kept");
}

TEST_F(ElevatedStateTest, OnlyWhatLiesStrictlyBelowTheFolderIsInside)
{
    const std::wstring run = join(root, L"Install");
    std::wstring upper = run;
    // The whole path is upper-cased, its folders as well as the file name, and it must still count
    // as inside.
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    const struct {
        std::wstring path;
        bool inside;
    } cases[] = {
        {join(run, L"av1A2B.tmp"), true},
        {join(join(run, L"arvell_{1}"), L"setup.dat"), true},
        {join(upper, L"AV1A2B.TMP"), true},  // file names compare without case
        {run, false},  // the folder itself
        {root, false},
        {join(root, L"Installer"), false},  // whole components only
        {join(root, L"Installer\\x"), false},
        {join(join(run, L".."), L"elsewhere.tmp"), false},
        {join(join(run, L"."), L"av1.tmp"), false},
        {join(run, L"av1.tmp:stream"), false},
        {join(dir / L"Temp", L"av1.tmp"), false},  // the user's temporary folder
        {L"Install\\av1.tmp", false},  // relative
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_inside_elevated_state(c.path, run), c.inside) << std::string(c.path.begin(), c.path.end());
    // A relative folder has nothing inside it, even for a path built directly below it.
    EXPECT_FALSE(is_inside_elevated_state(join(run, L"x"), L"relative"));
}

TEST_F(ElevatedStateTest, ARunMakesItsFolderAnewAndRemovesItWhenEmpty)
{
    const elevated_places p = places(elevated_run::install);
    {
        elevated_run_folder folder(system_file_system());
        // make creates the root and then the run folder. The destructor removes both if they are
        // empty.
        ASSERT_FALSE(folder.make(p));
        EXPECT_TRUE(is_folder(system_file_system(), p.root));
        EXPECT_TRUE(is_folder(system_file_system(), p.run_folder));
    }
    // Its end takes both away.
    EXPECT_FALSE(is_folder(system_file_system(), p.run_folder));
    EXPECT_FALSE(is_folder(system_file_system(), p.root));

    // An empty folder left by an earlier run is made again; one that still
    // holds something is not taken over, and keeps what it holds.
    ASSERT_FALSE(system_file_system().create_folder(p.root));
    ASSERT_FALSE(system_file_system().create_folder(p.run_folder));
    {
        elevated_run_folder folder(system_file_system());
        // Empty folders from an earlier run do not make make fail, and the new folder's end
        // removes them again.
        EXPECT_FALSE(folder.make(p));
    }
    EXPECT_FALSE(is_folder(system_file_system(), p.root));

    ASSERT_FALSE(create_folder_tree(system_file_system(), p.run_folder));
    const std::wstring left = join(p.run_folder, L"av1.tmp");
    ASSERT_FALSE(write_whole_file(system_file_system(), left, "left"));
    {
        elevated_run_folder folder(system_file_system());
        // A run folder that still holds a file makes make fail with already_exists, and the file's
        // bytes stay as they were.
        EXPECT_EQ(folder.make(p), win_error::make(win_error::already_exists));
    }
    std::string bytes;
    EXPECT_FALSE(read_whole_file(system_file_system(), left, bytes));
    EXPECT_EQ(bytes, "left");
}

TEST_F(ElevatedStateTest, TheRootStaysWhileAnotherRunUsesIt)
{
    const elevated_places install = places(elevated_run::install);
    const elevated_places uninstall = places(elevated_run::uninstall);
    elevated_run_folder other(system_file_system());
    // other keeps the uninstall run folder alive inside the shared root for the whole test.
    ASSERT_FALSE(other.make(uninstall));
    {
        elevated_run_folder folder(system_file_system());
        ASSERT_FALSE(folder.make(install));
        // Something of the run still there keeps its folder.
        const std::wstring journal = install.journal;
        ASSERT_FALSE(write_whole_file(system_file_system(), journal, "j"));
        // The journal keeps the run folder from being removed. Once the journal is deleted, the
        // destructor removes the folder, but the root stays because the uninstall folder is still
        // in it.
        folder.remove_when_empty();
        EXPECT_TRUE(is_folder(system_file_system(), install.run_folder));
        ASSERT_FALSE(system_file_system().delete_file(journal));
    }
    EXPECT_FALSE(is_folder(system_file_system(), install.run_folder));
    EXPECT_TRUE(is_folder(system_file_system(), uninstall.run_folder));
    // Removing the last run folder takes the now-empty root with it.
    other.remove_when_empty();
    EXPECT_FALSE(is_folder(system_file_system(), root));

    // A recovery removes what an earlier run made.
    ASSERT_FALSE(create_folder_tree(system_file_system(), install.run_folder));
    // remove_elevated_folders removes a tree made without an elevated_run_folder, root included.
    remove_elevated_folders(system_file_system(), install);
    EXPECT_FALSE(is_folder(system_file_system(), root));
}

// Every folder is made protected, and a failure leaves nothing made behind.
TEST_F(ElevatedStateTest, AFolderThatCannotBeMadeFailsTheRunAndLeavesNothing)
{
    const elevated_places p = places(elevated_run::install);
    // Refuses first the root and then the run folder. Only create_protected_folder on the refused
    // path fails, and it fails with access_denied.
    for (const std::wstring& refused : {p.root, p.run_folder}) {
        SCOPED_TRACE(std::string(refused.begin(), refused.end()));
        fault_plan plan;
        faulty_file_system files(system_file_system(), plan);
        plan.fail_when([&](operation op, const std::wstring& s) {
            return op == operation::create_protected_folder && s == refused;
        });
        {
            elevated_run_folder folder(files);
            EXPECT_EQ(folder.make(p), win_error::make(win_error::access_denied));
        }
        // Even when only the run folder is refused, the root already made is removed again.
        EXPECT_FALSE(is_folder(system_file_system(), p.root));
        // plan.calls records every call made, and none may be a plain create_folder.
        for (const auto& call : plan.calls())
            EXPECT_NE(call.op, operation::create_folder) << "a folder made without its access list";
    }
}

// --- the access list ----------------------------------------------------------

std::uint32_t little(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size)
{
    // Reads size bytes as little-endian, working from the highest byte down. For example, the
    // bytes 0x34 0x12 give 0x1234.
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | b.at(at + i);
    return value;
}

// "S-1-5-32-544" from a security identifier's bytes.
std::string sid_text(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // A security identifier holds a revision byte, a sub-authority count, a 48-bit big-endian
    // authority, then 32-bit little-endian sub-authorities. For example, revision 1, authority 5
    // and count 2 with sub-authorities 32 and 544 give "S-1-5-32-544".
    std::uint64_t authority = 0;
    for (std::size_t i = 0; i < 6; ++i)
        authority = (authority << 8) | b.at(at + 2 + i);
    std::string text = "S-" + std::to_string(b.at(at)) + "-" + std::to_string(authority);
    for (std::size_t i = 0; i < b.at(at + 1); ++i)
        text += "-" + std::to_string(little(b, at + 8 + 4 * i, 4));
    return text;
}

TEST(ProtectedFolderDescriptor, AllowsAdministratorsAndSystemOnlyAndInheritsNothing)
{
    // A self-relative descriptor holds the revision at byte 0 and the control word at byte 2, then
    // four 32-bit offsets: owner, group, audit list and access list. 20 bytes is the header alone.
    const std::vector<std::uint8_t> d = protected_folder_descriptor();
    ASSERT_GE(d.size(), 20u);
    EXPECT_EQ(d[0], 1);  // revision
    const std::uint32_t control = little(d, 2, 2);
    EXPECT_EQ(control & 0x0004u, 0x0004u) << "the access list is present";
    EXPECT_EQ(control & 0x1000u, 0x1000u) << "nothing inherited from above";
    EXPECT_EQ(control & 0x8000u, 0x8000u) << "self-relative";
    EXPECT_EQ(control & 0x0008u, 0u) << "not a default list";
    EXPECT_EQ(little(d, 4, 4), 0u) << "owner: the creator's";
    EXPECT_EQ(little(d, 8, 4), 0u) << "group: the creator's";
    EXPECT_EQ(little(d, 12, 4), 0u) << "no audit list";

    // Offset of the access list. Its 8-byte header holds the revision, its size at +2 and its
    // entry count at +4.
    const std::size_t acl = little(d, 16, 4);
    ASSERT_GE(acl, 20u);
    ASSERT_LE(acl + 8, d.size());
    EXPECT_EQ(d[acl], 2);  // ACL_REVISION
    EXPECT_EQ(acl + little(d, acl + 2, 2), d.size()) << "the list's size covers the rest of the descriptor";
    const std::uint32_t count = little(d, acl + 4, 2);

    std::vector<std::string> allowed;
    std::size_t at = acl + 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        ASSERT_LE(at + 8, d.size());
        // Each entry begins with its type byte, a flags byte and a 16-bit size, then a 32-bit
        // access mask, then the identifier from at + 8.
        const std::uint32_t size = little(d, at + 2, 2);
        EXPECT_EQ(d[at], 0) << "an allowing entry";
        EXPECT_EQ(d[at + 1], 0x03) << "inherited by files and folders below, and applying here";
        EXPECT_EQ(little(d, at + 4, 4), 0x1F01FFu) << "full control";
        // Entry size is 8 for the header and mask, plus 8 fixed identifier bytes, plus 4 per
        // sub-authority. d[at + 9] is the identifier's count byte.
        EXPECT_EQ(size, 8 + 8 + 4 * std::size_t {d.at(at + 9)});
        allowed.push_back(sid_text(d, at + 8));
        at += size;
    }
    // The entries must fill the list exactly, with no bytes left over.
    EXPECT_EQ(at, d.size());
    // The order is checked too: the first entry must name S-1-5-32-544 and the second S-1-5-18.
    EXPECT_EQ(allowed, (std::vector<std::string> {"S-1-5-32-544", "S-1-5-18"}));
}

}  // namespace
}  // namespace av::platform
