// The uninstall recorder: the ordered record of everything an installation run
// creates or replaces (folders, files, shortcuts, the uninstall key, the
// product's own registration), with a backup of whatever it replaced. A
// successful run writes the record to "Uninstall.ulog" for the product's
// uninstaller; a failed run undoes it, newest first (RollBack). At start-up
// the log of a previous installation is loaded, so that the new log carries
// its entries forward and the previous shortcuts can be replaced.
//
// File format of "Uninstall.ulog" (UTF-16LE with the mark FF FE, every line
// ending with CR LF):
//   // Uninstall Log File v1
//   // ############ WARNING: Do not delete or modify this file. ############
//   // Install <product label>[ -- Update (<previous version>)]
//   // Install Path : <installation folder>
//   // Shortcut Path : <start-menu folder>
//   // <16 + length of the start-menu folder hyphens>
//   <index>:<code>:<flag> -- <path>        one line per entry
// index: decimal, at least 4 digits, from 0; code: kind * 256 + (detail & 255),
// lowercase hex, at least 4 digits; flag: 1 succeeded, 0 failed.
//
// The recorder works on the machine it is given (platform/machine.h: files,
// registry, the temporary folder of its backups, the privileges of the key's
// save and restore), by default the real one; tests hand it their own, or
// the fault-injecting one. It never throws. It is a plain library type, so that a
// separate program (the product's uninstaller) can Load a log and walk its
// entries.
//
// A run with a journal (uninstall/run_journal.h) has the recorder write each
// change to it, flushed, before the change is made: the folders it creates,
// the files it writes, the shortcuts, the uninstall key and every backup with
// its place. A recovery replays those records into entries and undoes them
// with the same RollBack, or reloads the state the run committed and writes
// the log with the same Write.
//
// One source per job: log_format.cpp (reading the format: Load),
// log_recording.cpp (the Record* calls and the backups), log_write.cpp (the
// merge and Write), log_rollback.cpp (RollBack), log_journal.cpp (the
// journal's records of the recorder, and their replay).
#pragma once

#include "platform/machine.h"
#include "uninstall/run_journal.h"

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>
#include <string>

struct UninstallLogEntry {
    // What an entry stands for. The numbers are written to the log file.
    enum EntryKind : std::int32_t {
        CreatedFolder = 0,
        InstalledFile = 1,
        MenuShortcut = 2,
        MenuUninstallShortcut = 3,
        DesktopShortcut = 4,
        UninstallKey = 5,
        ProductRegistration = 6,
    };

    std::int32_t kind = CreatedFolder;  // an EntryKind
    // Full path of the object; may be empty (a shortcut that was never made;
    // the key and the registration until Write names them).
    std::wstring path;
    // Temporary file holding what this entry replaced; empty when nothing was.
    std::wstring backupPath;
    // Whether the step that created the object finished successfully.
    bool succeeded = false;
    // For InstalledFile the payload kind (0 to 4); -1 for every other kind.
    std::int32_t detail = -1;

    // Bookkeeping of this run, never written to the log:
    // where the object in backupPath came from (for a file its own path, for
    // a shortcut the previous installation's shortcut);
    std::wstring originalPath;
    // the attributes that object had (0: unknown), given back on restoring;
    std::uint32_t backupAttributes = 0;
    // set when an object was already there and no backup of it could be
    // taken: RollBack then leaves it alone rather than destroy the only copy.
    bool keepOnRollBack = false;

    static bool IsShortcut(std::int32_t kind) noexcept
    {
        return kind == MenuShortcut || kind == MenuUninstallShortcut || kind == DesktopShortcut;
    }
    // Whether an undo must leave the object at `path` as it is: it was there
    // before the run and is still the only copy of itself.
    bool LeftAlone() const;
};

using EntryKind = UninstallLogEntry::EntryKind;

class UninstallLog {
public:
    UninstallLog();
    // Works on `machine`, which must outlive the recorder.
    explicit UninstallLog(const av::platform::machine& machine);
    UninstallLog(const UninstallLog&) = delete;
    UninstallLog& operator=(const UninstallLog&) = delete;

    // The product as the log names it: the label of header line 3 (display
    // name, a space, version label: "Korvaline 6.03g") and the name of the
    // uninstall key ("Korvane 6") that Write and RollBack use.
    void SetProduct(const std::wstring& productLabel, const std::wstring& productKey);

    // --- The previous installation ---------------------------------------

    // Reads a log; an empty path reads nothing. Clears the previous data
    // first. Reading ends at the end of the file, at a read error, or at the
    // first line that breaks the rules (version other than 1, a header line
    // without its label, a malformed entry, a line longer than the 1024-byte
    // line buffer); whatever was read until then remains.
    void Load(const std::wstring& path);
    // The same on a file already opened.
    void Load(av::platform::input_file& file);

    // Whether the previous log lists `path` (exact characters) as a file it
    // installed successfully.
    bool WasInstalled(const std::wstring& path) const;

    // --- Recording (each opens a pending entry that Complete closes) ------

    // Records a file before it is written: creates and records its missing
    // folders, appends an InstalledFile entry and backs up a file already
    // there (a copy with `copyBackup`, else it is moved away). Returns false
    // when a file was there and could not be backed up: it is then still in
    // place, and the caller should not overwrite it.
    bool RecordFile(const std::wstring& path, std::int32_t detail, bool copyBackup);
    // Records a shortcut before it is made: selector 0 MenuShortcut, 1
    // MenuUninstallShortcut, any other DesktopShortcut. Creates and records the
    // missing levels of `folder` and moves the previous installation's
    // shortcut of that kind out of the way; an empty folder (none could be
    // found) only records the entry and touches nothing. Returns false when that shortcut
    // is still there because it could not be moved: a rollback cannot bring
    // it back if the caller overwrites it.
    bool RecordShortcut(int selector, const std::wstring& folder);
    // Records the uninstall key right after it was opened or created: `key` is
    // the open key when it already existed (it is saved to a hive file), null
    // when this run created it. Returns false when the key existed and could
    // not be saved: a rollback then leaves it as it is, so the caller should
    // not change it.
    bool RecordUninstallKey(av::platform::registry_key* key);
    // Records the product's registration run.
    void RecordProductRegistration();
    // Closes the pending entry: its outcome, and its path when given.
    void Complete(bool succeeded);
    void Complete(bool succeeded, const std::wstring& path);

    // --- End of a run -------------------------------------------------------

    // Merges the previous entries, writes the log (read-only, archive, not
    // content-indexed afterwards) and deletes every backup, also on failure.
    // True when the file was created and every write succeeded. An empty
    // path (none could be formed) writes no file, and the backups still go.
    // A shortcut this run failed to make supersedes nothing: the earlier one
    // of its kind keeps its entry and is put back from its backup.
    bool Write(const std::wstring& logPath, const std::wstring& installFolder, const std::wstring& startMenuFolder);
    // Undoes this run's entries, newest first; never stops, never throws.
    // Empties `entries`; `previousEntries` stays.
    void RollBack();
    // Undoes the newest entry and drops it (RollBack, one step at a time).
    void UndoNewest();
    // Deletes the backups of the entries (what Write does at its end).
    void DeleteBackups();
    // False once Write has run: the backups are gone and `entries` holds the
    // earlier installation's entries too, so undoing them would remove that
    // installation with this one.
    bool CanRollBack() const { return !written_; }

    // A temporary file name with the prefix "av" in the backup folder (the
    // temporary folder unless SetBackupFolder named another; while a journal
    // is open, only the folder SetBackupFolder named). Without a
    // source: the bare name (no file there). With one: the source copied (or
    // moved) there with its attributes; empty when that failed.
    std::wstring MakeBackup(const std::wstring* source, bool copy);
    void SetBackupFolder(const std::wstring& folder) { backupFolder_ = folder; }

    // --- The journal ------------------------------------------------------------

    // The run's journal; while it is open every recording operation writes
    // its record, flushed, before it changes anything, and an operation whose
    // record cannot be written changes nothing and fails.
    RunJournal& Journal() { return *journal_; }
    // Creates the run's journal at `path` and starts writing to it.
    std::error_code StartJournal(const std::wstring& path);
    // Announces the next files of the table (path, whether it is a
    // temporary file) in one record, with whether each exists and which of
    // their folders are missing: the recorder then writes no record of its
    // own for them. False when the record could not be written.
    bool AnnounceFiles(const std::vector<std::pair<std::wstring, bool>>& files);
    // The pending shortcut's link is about to be saved at `path`.
    bool AnnounceLink(const std::wstring& path);
    // The uninstall key is about to be opened or created; it `existed`.
    bool AnnounceUninstallKey(bool existed);
    // The whole state (product, previous log, entries) into a record, and
    // back; LoadState replaces the state.
    void SaveState(JournalRecord& record) const;
    bool LoadState(JournalFields& fields);
    // Rebuilds entries from the recorder's records of a journal, in order;
    // other kinds are left to the caller (false). FinishReplay then keeps
    // only the backups that are complete and still there: an object whose
    // backup is not is left alone by the undo.
    bool Replay(JournalFields& fields);
    void FinishReplay();

    // --- State ----------------------------------------------------------------

    std::wstring installPath;  // installation folder of the loaded log, if it exists
    std::wstring shortcutPath;  // start-menu folder of the loaded log, if it exists
    std::wstring previousVersion;  // product and version of the loaded log
    std::list<UninstallLogEntry> previousEntries;
    std::list<UninstallLogEntry> entries;
    bool pending = false;
    // Why the last recording operation that returned false took no backup.
    std::error_code lastBackupError;

private:
    struct backup_result;
    backup_result make_backup(const std::wstring* source, bool copy, BackupRole role);
    bool journaling() const { return journal_->IsOpen(); }
    std::error_code journal_write(const JournalRecord& record);
    void create_folders(const std::wstring& folder);
    void restore_backup(const UninstallLogEntry& entry, const std::wstring& target);
    // Undoes a file or shortcut entry: what this run put at its path goes,
    // and the backup goes back where the object came from.
    void undo_object(const UninstallLogEntry& entry);
    void roll_back_key(const UninstallLogEntry& entry);
    void delete_backup(UninstallLogEntry& entry);
    void keep_earlier_shortcuts();

    av::platform::file_system& fs_;
    av::platform::registry& reg_;
    av::platform::known_folders& folders_;
    av::platform::access_rights& rights_;
    std::wstring productLabel_;
    std::wstring productKey_;
    std::wstring backupFolder_;
    std::unique_ptr<RunJournal> journal_;
    // Folders known to exist or announced as missing (AnnounceFiles).
    std::unordered_set<std::wstring> seenFolders_;
    // Replay: the backups that count only once completed, and those that were.
    std::vector<std::wstring> backupsToComplete_;
    std::vector<std::wstring> completedBackups_;
    bool written_ = false;
};
