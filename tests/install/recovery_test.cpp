// The next start's recovery follows a journal's backups and temporary paths
// only inside the installer's run folder: a record naming any other place
// (here the user's temporary folder) leaves that place alone. A recovery
// that cannot finish leaves marks that the next one reads, even when the
// journal ends in a record torn by the stop.
#include "install/recovery.h"

#include "app/install_app.h"
#include "platform/file_system.h"
#include "platform/win_error.h"
#include "tests/install/run_machine.h"
#include "tests/platform/scratch.h"
#include "uninstall/run_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using av::test::join;
namespace fs = std::filesystem;

class JournalPlaces : public testing::Test {
protected:
    av::test::scratch_folder scratch;
    av::test::run_machine m {scratch.path()};
    av::platform::elevated_places places;
    std::wstring userTemp = join(scratch.path(), L"Temp");
    std::wstring target;

    void SetUp() override
    {
        ASSERT_FALSE(JournalPlace(m.machine.folders, places));
        ASSERT_FALSE(av::platform::create_folder_tree(files(), places.run_folder));
        const std::wstring installFolder = join(m.folder(av::platform::csidl::program_files), L"Korvane 6");
        ASSERT_FALSE(av::platform::create_folder_tree(files(), installFolder));
        target = join(installFolder, L"Korvane.exe");
    }

    static av::platform::file_system& files() { return av::platform::system_file_system(); }
    static void Put(const std::wstring& path, const std::string& bytes)
    {
        ASSERT_FALSE(av::platform::write_whole_file(files(), path, bytes));
    }
    static std::string Read(const std::wstring& path)
    {
        std::string bytes;
        EXPECT_FALSE(av::platform::read_whole_file(files(), path, bytes)) << fs::path(path);
        return bytes;
    }
    static bool Exists(const std::wstring& path) { return fs::exists(fs::path(path)); }

    // A journal of a run stopped before its commit point, with `records`
    // after its first.
    void WriteJournal(const std::wstring& temporaryFolder, const std::vector<JournalRecord>& records)
    {
        RunJournal journal(files());
        ASSERT_FALSE(journal.Create(places.journal));
        ASSERT_FALSE(journal.Write(
            JournalRecord(JournalKind::begin).Number(1).Text(L"Korvaline 6.03g").Text(L"Korvane 6").Text(temporaryFolder)));
        for (const JournalRecord& record : records)
            ASSERT_FALSE(journal.Write(record));
        journal.Close();
    }

    RecoveryResult Recover() { return Recover(m.machine); }
    RecoveryResult Recover(const av::platform::machine& on)
    {
        CInstallApp app(L"AvRecoveryPlaces", m.machine);
        return RecoverInterruptedRun(on, places, app);
    }

    // Nothing of the run is left: journal, run folder, root.
    void ExpectNoElevatedStateLeft()
    {
        EXPECT_FALSE(Exists(places.journal));
        EXPECT_FALSE(Exists(places.run_folder));
        EXPECT_FALSE(Exists(places.root));
    }
};

// The file the run replaced was backed up to `backup`: restored from inside
// the run folder, left alone (neither restored nor deleted) anywhere else.
TEST_F(JournalPlaces, AFileIsRestoredOnlyFromABackupInsideTheRunFolder)
{
    struct backup_case {
        const char* name;
        bool inside;
    };
    for (const backup_case c : {backup_case {"inside", true}, backup_case {"outside", false}}) {
        SCOPED_TRACE(c.name);
        const std::wstring temporaryFolder = join(places.run_folder, L"arvell_{run}");
        const std::wstring backup = join(c.inside ? places.run_folder : userTemp, L"av1A2B.tmp");
        Put(backup, "previous program");
        Put(target, "this run's program");
        WriteJournal(temporaryFolder,
            {JournalRecord(JournalKind::file).Text(target).Number(0).Number(1),
                JournalRecord(JournalKind::backup)
                    .Number(static_cast<std::uint32_t>(BackupRole::file))
                    .Text(target)
                    .Text(backup)
                    .Number(0)
                    .Number(0)});

        EXPECT_EQ(Recover().outcome, RecoveryOutcome::rolledBack);
        if (c.inside) {
            EXPECT_EQ(Read(target), "previous program");
            EXPECT_FALSE(Exists(backup));
        } else {
            EXPECT_EQ(Read(target), "this run's program");
            EXPECT_EQ(Read(backup), "previous program");
            ASSERT_FALSE(files().delete_file(backup));
        }
        ExpectNoElevatedStateLeft();
        ASSERT_FALSE(av::platform::create_folder_tree(files(), places.run_folder));
    }
}

// A temporary folder the journal places outside the run folder is not
// emptied; a temporary file's backup outside it is not put back or deleted.
TEST_F(JournalPlaces, TemporaryPathsOutsideTheRunFolderAreLeftAlone)
{
    const std::wstring outsideFolder = join(userTemp, L"arvell_{elsewhere}");
    ASSERT_FALSE(av::platform::create_folder_tree(files(), outsideFolder));
    const std::wstring userFile = join(outsideFolder, L"notes.txt");
    Put(userFile, "the user's");
    WriteJournal(outsideFolder,
        {JournalRecord(JournalKind::files).Number(1).Text(userFile).Number(0).Number(1).Number(0)});
    EXPECT_EQ(Recover().outcome, RecoveryOutcome::rolledBack);
    EXPECT_EQ(Read(userFile), "the user's");
    ExpectNoElevatedStateLeft();

    // The run's own folder, whose temporary file replaced one kept aside in
    // the user's temporary folder: the run's folder goes, the other stays.
    ASSERT_FALSE(av::platform::create_folder_tree(files(), places.run_folder));
    const std::wstring runTemp = join(places.run_folder, L"arvell_{run}");
    ASSERT_FALSE(files().create_folder(runTemp));
    const std::wstring temporaryFile = join(runTemp, L"setup.dll");
    Put(temporaryFile, "this run's");
    const std::wstring aside = join(userTemp, L"avC3D4.tmp");
    Put(aside, "kept aside");
    WriteJournal(runTemp,
        {JournalRecord(JournalKind::files).Number(1).Text(temporaryFile).Number(1).Number(1).Number(0),
            JournalRecord(JournalKind::backup)
                .Number(static_cast<std::uint32_t>(BackupRole::temporary))
                .Text(temporaryFile)
                .Text(aside)
                .Number(0)
                .Number(0)});
    EXPECT_EQ(Recover().outcome, RecoveryOutcome::rolledBack);
    EXPECT_EQ(Read(aside), "kept aside");
    EXPECT_EQ(Read(userFile), "the user's");
    ExpectNoElevatedStateLeft();
}

// The run was stopped while it wrote a record, after it had replaced three
// files (their previous versions kept aside in its temporary folder). The
// first recovery puts back the newest, then finds the next one locked; the
// second must resume after what the first did: putting a file back a second
// time would delete the previous version the first one restored (its backup
// is gone). So the first one's marks must be readable after the torn record,
// whichever byte the stop tore it at, and whether the file was cut there or
// kept its length with zeros.
TEST_F(JournalPlaces, AResumedRecoveryReadsTheMarksOfTheOneBeforeAfterATornRecord)
{
    const std::wstring temporaryFolder = join(places.run_folder, L"arvell_{run}");
    const std::wstring folder = target.substr(0, target.find_last_of(av::test::kSep));
    const std::vector<std::wstring> names {L"Korvane.exe", L"Korvane.en.dll", L"Uninstall.exe"};
    std::vector<JournalRecord> records;
    for (const std::wstring& name : names) {
        records.push_back(JournalRecord(JournalKind::file).Text(join(folder, name)).Number(0).Number(1));
        records.push_back(JournalRecord(JournalKind::backup)
                              .Number(static_cast<std::uint32_t>(BackupRole::file))
                              .Text(join(folder, name))
                              .Text(join(temporaryFolder, name + L".bak"))
                              .Number(0)
                              .Number(0));
    }
    // The record the stop tore: the next file about to be written.
    std::string tornRecord;
    {
        const std::wstring probe = join(scratch.path(), L"probe.journal");
        RunJournal journal(files());
        ASSERT_FALSE(journal.Create(probe));
        ASSERT_FALSE(journal.Write(JournalRecord(JournalKind::file).Text(join(folder, L"Sample 1.kvn")).Number(0).Number(0)));
        journal.Close();
        tornRecord = Read(probe);
        ASSERT_FALSE(files().delete_file(probe));
    }
    const std::wstring locked = join(folder, names[1]);

    for (const bool zeroed : {false, true})
        for (std::size_t at = 0; at < tornRecord.size(); ++at) {
            if (zeroed && tornRecord.find_first_not_of('\0', at) == std::string::npos)
                continue;  // zeroing what was zero leaves the record whole
            SCOPED_TRACE(std::string(zeroed ? "zeroed" : "cut") + " at byte " + std::to_string(at));
            ASSERT_FALSE(av::platform::create_folder_tree(files(), temporaryFolder));
            for (const std::wstring& name : names) {
                Put(join(folder, name), "this run's " + std::string(name.begin(), name.end()));
                Put(join(temporaryFolder, name + L".bak"), "previous " + std::string(name.begin(), name.end()));
            }
            WriteJournal(temporaryFolder, records);
            std::string journal = Read(places.journal);
            const std::size_t whole = journal.size();
            journal += tornRecord.substr(0, at);
            if (zeroed)
                journal.resize(whole + tornRecord.size(), '\0');
            Put(places.journal, journal);

            // The middle file's backup cannot be moved back (the file is held).
            m.plan.reset();
            m.plan.fail_when(
                [&](av::platform::operation op, const std::wstring& subject) {
                    return op == av::platform::operation::move_file && subject == join(temporaryFolder, names[1] + L".bak");
                },
                av::win_error::make(av::win_error::sharing_violation));
            const RecoveryResult first = Recover(m.faulty.get());
            EXPECT_EQ(first.outcome, RecoveryOutcome::unfinished);
            EXPECT_EQ(first.subject, locked);
            EXPECT_EQ(Read(join(folder, names[2])), "previous Uninstall.exe");
            // Its mark is the journal's last record: one step done.
            const std::vector<std::string> bodies = ParseJournal(Read(places.journal));
            ASSERT_FALSE(bodies.empty());
            JournalFields mark(bodies.back());
            std::uint32_t done = 0;
            EXPECT_EQ(mark.Kind(), JournalKind::recovered);
            EXPECT_TRUE(mark.Number(done));
            EXPECT_EQ(done, 1u);

            m.plan.reset();
            EXPECT_EQ(Recover().outcome, RecoveryOutcome::rolledBack);
            for (const std::wstring& name : names)
                EXPECT_EQ(Exists(join(folder, name)) ? Read(join(folder, name)) : "(gone)",
                    "previous " + std::string(name.begin(), name.end()));
            ExpectNoElevatedStateLeft();
            if (HasFailure())
                return;  // one tear's story is enough to read
            ASSERT_FALSE(av::platform::create_folder_tree(files(), places.run_folder));
        }
}

}  // namespace
