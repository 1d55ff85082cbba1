/*
 * Reads an interrupted installation run's journal back at the next start and either undoes that
 * run or finishes it; the run writes the journal's records through the functions at the end.
 * RecoverInterruptedRun reads the records, reopens the journal cut after its last whole record,
 * checks the first record with read_begin and sorts the rest with sort_records. It then hands them
 * to Recovery, which rolls back when there is no commit record and rolls forward when there is
 * one. Every repeatable action goes through Steps, which numbers actions by call order and skips
 * those an earlier attempt marked as done. So the sequence of Run calls must stay the same from
 * one attempt to the next.
 */
#include "install/recovery.h"

#include "install/installation_state.h"
#include "platform/elevated_state.h"
#include "platform/win_error.h"
#include "support/product.h"
#include "support/text.h"
#include "support/win_path.h"
#include "uninstall/uninstall_log.h"

#include <algorithm>

using namespace av::platform;

namespace {

// A first record with any other version fails read_begin, so the journal is removed and nothing is
// undone.
constexpr std::uint32_t kJournalVersion = 1;
// A recovery marks its progress every so many steps (and at the end of each
// phase); the steps in between are safe to repeat.
constexpr std::uint32_t kStepsPerMark = 64;

// An object already absent counts as removed, which lets a repeated delete step succeed.
bool gone(std::error_code ec)
{
    return !ec || av::win_error::is_not_found(ec);
}

// An empty path, or any failure to read attributes (including a denied read), counts as absent.
bool exists(file_system& fs, const std::wstring& path)
{
    std::uint32_t attributes = 0;
    return !path.empty() && !fs.get_attributes(path, attributes);
}

// A file listed as temporary; `existed` says a file was already at `path` before the run, and
// `backup` names where the run moved that earlier file.
struct TemporaryFile {
    std::wstring path;
    bool existed = false;
    std::wstring backup;
};

// A journal's records sorted out.
struct JournalContents {
    std::wstring label, key, temporaryFolder;
    std::vector<std::string> recorderRecords;  // the recorder's, in order
    std::vector<TemporaryFile> temporaryFiles;
    // False when no product_path record was read; RollBack then leaves the value alone.
    bool productPathKnown = false;
    ProductPathBefore productPath;
    std::string commit;  // empty: no commit point
    // Set by a registered record; `registered` holds that record's flag.
    bool registrationEnded = false;
    bool registered = false;
    // The highest count found in recovered records, since each attempt appends its own marks.
    std::uint32_t stepsDone = 0;
};

// True only for a begin record with kJournalVersion followed by the label, key and temporary
// folder texts.
bool read_begin(const std::string& body, JournalContents& out)
{
    JournalFields fields(body);
    std::uint32_t version = 0;
    return fields.Kind() == JournalKind::begin && fields.Number(version) && version == kJournalVersion &&
        fields.Text(out.label) && fields.Text(out.key) && fields.Text(out.temporaryFolder);
}

// Sorts the records after the first; a record that does not read as its
// kind ends the journal there, as a torn one does.
void sort_records(const std::vector<std::string>& bodies, JournalContents& out)
{
    // Starts at 1 because the first record is the begin record, already read by read_begin.
    for (std::size_t i = 1; i < bodies.size(); ++i) {
        const std::string& body = bodies[i];
        JournalFields fields(body);
        switch (fields.Kind()) {
        // Each entry is a path, an existed flag and a temporary flag; only temporary entries are
        // kept here, but the whole record still goes to the recorder's replay.
        case JournalKind::files: {
            std::uint32_t count = 0;
            if (!fields.Number(count))
                return;
            for (std::uint32_t n = 0; n < count; ++n) {
                TemporaryFile file;
                bool temporary = false;
                if (!fields.Text(file.path) || !fields.Flag(file.existed) || !fields.Flag(temporary))
                    return;
                if (temporary)
                    out.temporaryFiles.push_back(std::move(file));
            }
            out.recorderRecords.push_back(body);
            break;
        }
        case JournalKind::backup: {
            std::uint32_t role = 0;
            std::wstring source, name;
            if (!fields.Number(role) || !fields.Text(source) || !fields.Text(name))
                return;
            // Backups with other roles are the recorder's. A temporary backup is attached to the
            // newest listed file with that path, so when a path is listed twice the later entry
            // gets it.
            if (static_cast<BackupRole>(role) != BackupRole::temporary) {
                out.recorderRecords.push_back(body);
                break;
            }
            const auto it = std::find_if(out.temporaryFiles.rbegin(), out.temporaryFiles.rend(),
                [&](const TemporaryFile& f) { return f.path == source; });
            if (it != out.temporaryFiles.rend())
                it->backup = name;
            break;
        }
        // Read in the order JournalProductPath writes it; the bytes are copied one by one into the
        // value's data.
        case JournalKind::product_path: {
            ProductPathBefore& before = out.productPath;
            std::uint32_t type = 0;
            std::string data;
            if (!fields.Flag(before.makerKeyExisted) || !fields.Flag(before.valueExisted) || !fields.Number(type) ||
                !fields.Bytes(data))
                return;
            before.value.type = type;
            before.value.data.resize(data.size());
            std::transform(data.begin(), data.end(), before.value.data.begin(),
                [](char c) { return static_cast<std::byte>(c); });
            out.productPathKnown = true;
            break;
        }
        // The whole body is kept so RollForward can read it again; a later commit record replaces
        // an earlier one.
        case JournalKind::commit:
            out.commit = body;
            break;
        case JournalKind::registered:
            if (!fields.Flag(out.registered))
                return;
            out.registrationEnded = true;
            break;
        case JournalKind::recovered: {
            std::uint32_t done = 0;
            if (!fields.Number(done))
                return;
            out.stepsDone = std::max(out.stepsDone, done);
            break;
        }
        // A second begin record ends sorting; nothing after it is used.
        case JournalKind::begin:
            return;
        // The recorder's own kinds are kept in journal order for Replay.
        default:
            out.recorderRecords.push_back(body);
            break;
        }
    }
}

// The steps of a recovery, numbered in the order it takes them; the
// journal's marks say how many were done by an earlier attempt.
class Steps {
public:
    // `done` is the step count an earlier attempt marked.
    Steps(RunJournal& journal, std::uint32_t done)
        : m_journal(journal)
        , m_done(done)
    {
    }
    enum result { failed, done, skipped };
    template <class Step>
    result Run(Step step)
    {
        // Each call takes a number, even when skipped, so numbers match an earlier attempt only if
        // the same calls happen in the same order.
        const std::uint32_t number = m_next++;
        if (number < m_done)
            return skipped;
        if (!step()) {
            // Unfinished marks m_next next, so resetting it keeps the failed step out of the mark.
            m_next = number;  // not done: the mark must not count it
            return failed;
        }
        // For example, when step 63 finishes, m_next is 64 and a mark of 64 is written.
        if (m_next % kStepsPerMark == 0)
            Mark();
        return done;
    }
    void Mark()
    {
        // Writes only progress beyond what the journal already holds. A lost write only makes a
        // later attempt repeat steps.
        if (m_next > m_done)
            (void)m_journal.Write(JournalRecord(JournalKind::recovered).Number(m_next));
    }

private:
    RunJournal& m_journal;
    std::uint32_t m_done;
    std::uint32_t m_next = 0;
};

class Recovery {
public:
    Recovery(const machine& m, const std::wstring& runFolder, JournalContents& contents, RunJournal& journal,
        InstallationState& state)
        : m_machine(m)
        , m_runFolder(runFolder)
        , m_fs(m.files)
        , m_contents(contents)
        , m_journal(journal)
        , m_state(state)
        , m_steps(journal, contents.stepsDone)
        , m_recorder(m)
    {
        // The label and key come from the begin record.
        m_recorder.SetProduct(contents.label, contents.key);
    }

    RecoveryResult RollBack()
    {
        // Replays the recorder's records to rebuild its entries as the run had them; a record that
        // fails to replay is passed over.
        for (const std::string& body : m_contents.recorderRecords) {
            JournalFields fields(body);
            (void)m_recorder.Replay(fields);
        }
        // Done before FinishReplay, so replay completes with backups outside the run folder
        // already dropped.
        ForgetBackupsOutside();
        m_recorder.FinishReplay();
        // The product path value is the newest change before the commit point.
        if (m_contents.productPathKnown &&
            m_steps.Run([&] {
                return restore_product_path(
                    m_machine.registry, kMakerName, m_contents.key, m_contents.productPath) ||
                    Fail({}, L"HKEY_LOCAL_MACHINE\\Software\\" + std::wstring(kMakerName));
            }) == Steps::failed)
            return Unfinished();
        while (!m_recorder.entries.empty()) {
            // Copied so that Undone checks the entry as it stood before UndoNewest.
            const UninstallLogEntry entry = m_recorder.entries.back();
            const Steps::result r = m_steps.Run([&] {
                m_recorder.UndoNewest();
                return Undone(entry);
            });
            if (r == Steps::failed)
                return Unfinished();
            // An earlier attempt undid this entry, so it is only dropped.
            if (r == Steps::skipped)
                m_recorder.entries.pop_back();
        }
        return Finish(RecoveryOutcome::rolledBack);
    }

    RecoveryResult RollForward()
    {
        // The recorder's state comes first, then the five places in the order JournalCommit wrote
        // them; any unreadable field ends the recovery with invalid_data on the journal.
        JournalFields fields(m_contents.commit);
        CommitPlaces places;
        if (!m_recorder.LoadState(fields) || !fields.Text(places.logPath) || !fields.Text(places.installFolder) ||
            !fields.Text(places.startMenuFolder) || !fields.Text(places.registration) ||
            !fields.Text(places.registrationFolder))
            return Unfinished(av::win_error::make(av::win_error::invalid_data), m_journal.Path());
        ForgetBackupsOutside();
        // The registration run, as the run would have started it.
        bool registered = m_contents.registered;
        // Not a numbered step: it runs only while no registered record exists. The record written
        // below keeps a later attempt from starting it again.
        if (!m_contents.registrationEnded) {
            m_state.ReleaseInstallerLock();
            std::uint32_t exitCode = 0;
            const bool started =
                !m_machine.processes.run_and_wait(places.registration, places.registrationFolder, exitCode);
            m_state.RetakeInstallerLock();
            // Counts only when the process started and exited with kRegisteredExitCode.
            registered = started && exitCode == kRegisteredExitCode;
            if (registered)
                m_machine.shell.announce_association_change();
            (void)m_journal.Write(JournalRecord(JournalKind::registered).Number(registered ? 1 : 0));
        }
        m_recorder.RecordProductRegistration();
        m_recorder.Complete(registered);
        // With no log path, no log is written and only the backups are deleted.
        if (m_steps.Run([&] {
                if (places.logPath.empty()) {
                    m_recorder.DeleteBackups();
                    return true;
                }
                return m_recorder.Write(places.logPath, places.installFolder, places.startMenuFolder) ||
                    Fail(av::win_error::make(av::win_error::cantwrite), places.logPath);
            }) == Steps::failed)
            return Unfinished();
        return Finish(RecoveryOutcome::rolledForward);
    }

private:
    // Whether the journal's `path` may be followed: only what lies inside the
    // installer's run folder was the run's own. A journal naming any other
    // place (the user's temporary folder, say) may have been altered there
    // by anyone: nothing is restored from it, moved or deleted there.
    bool Ours(const std::wstring& path) const { return is_inside_elevated_state(path, m_runFolder); }

    // A backup outside the run folder counts as none: the object at the
    // original place stays as it is.
    void ForgetBackupsOutside()
    {
        for (UninstallLogEntry& e : m_recorder.entries)
            if (!e.backupPath.empty() && !Ours(e.backupPath)) {
                e.backupPath.clear();
                // The object at the original place is then kept on rollback instead of being
                // deleted.
                e.keepOnRollBack = true;
            }
    }

    // An empty error becomes access_denied. Returning false lets callers chain it after `||`.
    bool Fail(std::error_code error, const std::wstring& subject)
    {
        m_error = error ? error : av::win_error::make(av::win_error::access_denied);
        m_subject = subject;
        return false;
    }

    // Whether the undo of `e` left its object as it was before the run; a
    // second attempt of what did not happen gives the reason.
    bool Undone(const UninstallLogEntry& e)
    {
        // Only installed files and shortcuts are checked; any other kind counts as undone once
        // UndoNewest ran.
        if (e.kind != UninstallLogEntry::InstalledFile && !UninstallLogEntry::IsShortcut(e.kind))
            return true;
        // The file goes back to its original path when the entry has one.
        const std::wstring target = e.originalPath.empty() ? e.path : e.originalPath;
        // When the backup is still present, it is moved back and its recorded attributes are
        // restored, unless they are zero.
        if (!e.backupPath.empty() && exists(m_fs, e.backupPath)) {
            const std::error_code ec = m_fs.move_file(e.backupPath, target);
            if (ec)
                return Fail(ec, target);
            if (e.backupAttributes != 0)
                (void)m_fs.set_attributes(target, e.backupAttributes);
            return true;
        }
        // No backup means the run created the file, so it is deleted; attributes are cleared first
        // so a read-only flag does not block deletion. A backup path whose file is gone counts as
        // already moved back.
        if (e.backupPath.empty() && !e.LeftAlone() && exists(m_fs, e.path)) {
            (void)m_fs.set_attributes(e.path, attr_normal);
            if (const std::error_code ec = m_fs.delete_file(e.path); !gone(ec))
                return Fail(ec, e.path);
        }
        return true;
    }

    // The run's temporary files (newest first, each put back over when it
    // replaced one), then whatever is left in its temporary folder, then
    // the folder and the journal.
    RecoveryResult Finish(RecoveryOutcome outcome)
    {
        // Newest first, so a path listed twice ends up as its earliest entry left it.
        for (auto it = m_contents.temporaryFiles.rbegin(); it != m_contents.temporaryFiles.rend(); ++it) {
            const TemporaryFile& file = *it;
            if (m_steps.Run([&] {
                    // Still takes a step number, which keeps numbering the same across attempts.
                    if (!Ours(file.path))
                        return true;
                    // The replacing file is deleted and the earlier file is moved back over it.
                    if (!file.backup.empty() && Ours(file.backup) && exists(m_fs, file.backup)) {
                        (void)m_fs.set_attributes(file.path, attr_normal);
                        (void)m_fs.delete_file(file.path);
                        const std::error_code ec = m_fs.move_file(file.backup, file.path);
                        return !ec || Fail(ec, file.path);
                    }
                    // A file that existed but has no backup is left as it is.
                    if (file.existed)
                        return true;
                    (void)m_fs.set_attributes(file.path, attr_normal);
                    const std::error_code ec = m_fs.delete_file(file.path);
                    return gone(ec) || Fail(ec, file.path);
                }) == Steps::failed)
                return Unfinished();
        }
        // Marks the end of this phase.
        m_steps.Mark();
        const std::wstring& folder = m_contents.temporaryFolder;
        // The folder step is taken only when the folder is inside the run folder; that does not
        // change between attempts, so numbering still matches.
        if (Ours(folder) && m_steps.Run([&] {
                std::vector<std::wstring> names;
                // A folder that is already gone counts as done.
                if (const std::error_code ec = m_fs.list_folder(folder, names))
                    return gone(ec) || ec == av::win_error::make(av::win_error::path_not_found) || Fail(ec, folder);
                // Only this run wrote there: backups no longer needed and
                // names reserved for backups that were never taken.
                for (const std::wstring& name : names) {
                    const std::wstring path = winpath::PathJoin(folder, name);
                    (void)m_fs.set_attributes(path, attr_normal);
                    if (const std::error_code ec = m_fs.delete_file(path); !gone(ec))
                        return Fail(ec, path);
                }
                const std::error_code ec = m_fs.remove_folder(folder);
                return gone(ec) || Fail(ec, folder);
            }) == Steps::failed)
            return Unfinished();
        // The journal goes last, so any failure before this keeps it for the next start.
        if (const std::error_code ec = m_journal.Remove())
            return Unfinished(ec, m_journal.Path());
        RecoveryResult result;
        result.outcome = outcome;
        return result;
    }

    // An explicit error replaces any recorded by Fail. Progress is marked and the journal is
    // closed, but kept.
    RecoveryResult Unfinished(std::error_code error = {}, const std::wstring& subject = {})
    {
        if (error)
            Fail(error, subject);
        m_steps.Mark();
        m_journal.Close();
        RecoveryResult result;
        result.outcome = RecoveryOutcome::unfinished;
        result.error = m_error;
        result.subject = m_subject;
        return result;
    }

    const machine& m_machine;
    const std::wstring& m_runFolder;
    file_system& m_fs;
    JournalContents& m_contents;
    RunJournal& m_journal;
    InstallationState& m_state;
    Steps m_steps;
    UninstallLog m_recorder;
    std::error_code m_error;
    std::wstring m_subject;
};

}  // namespace

// Uses the installer's place for elevated state.
std::error_code JournalPlace(known_folders& folders, elevated_places& places)
{
    return locate_elevated_state(folders, elevated_run::install, places);
}

// Order: places, run folder, journal, begin record, temporary folder. Each failure undoes what
// came before it.
std::error_code StartRunJournal(const machine& machine, elevated_run_folder& runFolder, UninstallLog& recorder,
    const std::wstring& productLabel, const std::wstring& productKey, const std::wstring& temporaryFolder)
{
    elevated_places places;
    if (const std::error_code ec = JournalPlace(machine.folders, places))
        return ec;
    if (const std::error_code ec = runFolder.make(places))
        return ec;
    if (const std::error_code ec = recorder.StartJournal(places.journal)) {
        runFolder.remove_when_empty();
        return ec;
    }
    std::error_code ec = recorder.Journal().Write(JournalRecord(JournalKind::begin)
                                                      .Number(kJournalVersion)
                                                      .Text(productLabel)
                                                      .Text(productKey)
                                                      .Text(temporaryFolder));
    // The temporary folder is created only after the begin record names it, so a recovery always
    // knows where to look.
    if (!ec)
        ec = machine.files.create_folder(temporaryFolder);
    if (ec) {
        (void)recorder.Journal().Remove();
        runFolder.remove_when_empty();
        return ec;
    }
    // From here on, the recorder's backups go into the temporary folder.
    recorder.SetBackupFolder(temporaryFolder);
    return {};
}

// Without an open journal there is nothing to record, and the run goes on.
bool JournalProductPath(UninstallLog& recorder, const ProductPathBefore& before)
{
    RunJournal& journal = recorder.Journal();
    if (!journal.IsOpen())
        return true;
    // The value's bytes are written as characters; sort_records converts them back.
    const std::string data(reinterpret_cast<const char*>(before.value.data.data()), before.value.data.size());
    return !journal.Write(JournalRecord(JournalKind::product_path)
                              .Number(before.makerKeyExisted ? 1 : 0)
                              .Number(before.valueExisted ? 1 : 0)
                              .Number(before.value.type)
                              .Bytes(data));
}

// The recorder's state is saved before the places, the order RollForward reads them in.
bool JournalCommit(UninstallLog& recorder, const CommitPlaces& places)
{
    RunJournal& journal = recorder.Journal();
    if (!journal.IsOpen())
        return true;
    JournalRecord record(JournalKind::commit);
    recorder.SaveState(record);
    record.Text(places.logPath)
        .Text(places.installFolder)
        .Text(places.startMenuFolder)
        .Text(places.registration)
        .Text(places.registrationFolder);
    return !journal.Write(record);
}

// Write errors are ignored; without this record, a roll forward starts the registration run again.
void JournalRegistration(UninstallLog& recorder, bool registered)
{
    RunJournal& journal = recorder.Journal();
    if (journal.IsOpen())
        (void)journal.Write(JournalRecord(JournalKind::registered).Number(registered ? 1 : 0));
}

// Returns outcome none, with no error, when no journal exists or when the journal holds no valid
// begin record.
RecoveryResult RecoverInterruptedRun(const machine& machine, const elevated_places& places, InstallationState& state)
{
    const std::wstring& journalPath = places.journal;
    RecoveryResult result;
    std::vector<std::string> bodies;
    std::uint64_t whole = 0;
    // `whole` is the length up to the end of the last whole record.
    if (const std::error_code ec = ReadJournal(machine.files, journalPath, bodies, whole)) {
        if (av::win_error::is_not_found(ec)) {
            // A run stopped while it made its folders left them empty.
            remove_elevated_folders(machine.files, places);
            return result;
        }
        // A sharing violation means a live run still holds the journal, so it is reported as busy
        // and left alone.
        result.outcome =
            ec == av::win_error::make(av::win_error::sharing_violation) ? RecoveryOutcome::busy : RecoveryOutcome::unfinished;
        result.error = ec;
        result.subject = journalPath;
        return result;
    }
    // Held from here on, as the run held it, and cut after its last whole
    // record, so that the marks of this recovery are read by the next.
    RunJournal journal(machine.files);
    // Reopened and cut to `whole`, so marks appended by this recovery follow whole records.
    if (const std::error_code ec = journal.Reopen(journalPath, whole)) {
        result.outcome =
            ec == av::win_error::make(av::win_error::sharing_violation) ? RecoveryOutcome::busy : RecoveryOutcome::unfinished;
        result.error = ec;
        result.subject = journalPath;
        return result;
    }
    JournalContents contents;
    // Without a valid begin record, the run made no change; only the journal and the folders are
    // removed.
    if (bodies.empty() || !read_begin(bodies.front(), contents)) {
        // Not even the first record is whole: the run changed nothing.
        if (const std::error_code ec = journal.Remove()) {
            result.outcome = RecoveryOutcome::unfinished;
            result.error = ec;
            result.subject = journalPath;
            return result;
        }
        remove_elevated_folders(machine.files, places);
        return result;
    }
    sort_records(bodies, contents);
    Recovery recovery(machine, places.run_folder, contents, journal, state);
    // A commit record decides the direction.
    result = contents.commit.empty() ? recovery.RollBack() : recovery.RollForward();
    // An unfinished recovery keeps its journal, and with it the folders.
    if (result.outcome != RecoveryOutcome::unfinished)
        remove_elevated_folders(machine.files, places);
    return result;
}
