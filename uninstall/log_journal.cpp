// The recorder's side of the run's journal: the records of the run's
// shortcuts and uninstall key that the recording calls cannot write alone,
// the whole state at the commit point, and the replay of the records into
// entries for a recovery.
#include "uninstall/uninstall_log.h"

#include "platform/win_error.h"
#include "support/text.h"

#include <algorithm>

using namespace av::platform;
using Kind = UninstallLogEntry::EntryKind;

namespace {

// Writes an entry's fields in a fixed order that load_entry reads back. The two flags go out as
// the numbers 1 or 0.
void save_entry(JournalRecord& record, const UninstallLogEntry& e)
{
    record.Number(static_cast<std::uint32_t>(e.kind))
        .Number(static_cast<std::uint32_t>(e.detail))
        .Number(e.succeeded ? 1 : 0)
        .Text(e.path)
        .Text(e.backupPath)
        .Text(e.originalPath)
        .Number(e.backupAttributes)
        .Number(e.keepOnRollBack ? 1 : 0);
}

// Reads the fields in the order save_entry writes them. The first field that is missing or
// malformed fails the whole entry, and `e` may then be partly filled.
bool load_entry(JournalFields& fields, UninstallLogEntry& e)
{
    std::uint32_t kind = 0, detail = 0;
    if (!fields.Number(kind) || !fields.Number(detail) || !fields.Flag(e.succeeded) || !fields.Text(e.path) ||
        !fields.Text(e.backupPath) || !fields.Text(e.originalPath) || !fields.Number(e.backupAttributes) ||
        !fields.Flag(e.keepOnRollBack))
        return false;
    // Kind and detail were written as unsigned numbers; the casts turn them back into the signed
    // values.
    e.kind = static_cast<std::int32_t>(kind);
    e.detail = static_cast<std::int32_t>(detail);
    return true;
}

// Reads a count and then that many entries, as SaveState writes them. The list is cleared first,
// so on failure it holds only the entries read before the bad one.
bool load_entries(JournalFields& fields, std::list<UninstallLogEntry>& list)
{
    std::uint32_t count = 0;
    if (!fields.Number(count))
        return false;
    list.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        UninstallLogEntry e;
        if (!load_entry(fields, e))
            return false;
        list.push_back(std::move(e));
    }
    return true;
}

}  // namespace

// seenFolders_ is emptied so that AnnounceFiles reports missing folders again for the new journal.
std::error_code UninstallLog::StartJournal(const std::wstring& path)
{
    seenFolders_.clear();
    return journal_->Create(path);
}

// Returns true when the record is written, and also when there is no journal, since journal_write
// then returns no error. On replay the path goes to the newest shortcut entry.
bool UninstallLog::AnnounceLink(const std::wstring& path)
{
    return !journal_write(JournalRecord(JournalKind::link).Text(path));
}

bool UninstallLog::AnnounceUninstallKey(bool existed)
{
    return !journal_write(JournalRecord(JournalKind::key).Number(existed ? 1 : 0));
}

// The order must match LoadState: five texts, then previousEntries as a count and its entries,
// then entries the same way.
void UninstallLog::SaveState(JournalRecord& record) const
{
    record.Text(productLabel_).Text(productKey_).Text(previousVersion).Text(installPath).Text(shortcutPath);
    record.Number(static_cast<std::uint32_t>(previousEntries.size()));
    for (const UninstallLogEntry& e : previousEntries)
        save_entry(record, e);
    record.Number(static_cast<std::uint32_t>(entries.size()));
    for (const UninstallLogEntry& e : entries)
        save_entry(record, e);
}

// Stops at the first read that fails. Members read before it keep their new values, so on false
// the state is partial.
bool UninstallLog::LoadState(JournalFields& fields)
{
    return fields.Text(productLabel_) && fields.Text(productKey_) && fields.Text(previousVersion) &&
        fields.Text(installPath) && fields.Text(shortcutPath) && load_entries(fields, previousEntries) &&
        load_entries(fields, entries);
}

// Turns one journal record into the entries the recorder would have made, or amends an earlier
// entry. Returns false for an unknown kind or a malformed record.
bool UninstallLog::Replay(JournalFields& fields)
{
    // Searches from the back, so it finds the most recent matching entry, or nullptr when none
    // matches.
    const auto newest = [this](auto match) -> UninstallLogEntry* {
        const auto it = std::find_if(entries.rbegin(), entries.rend(), match);
        return it == entries.rend() ? nullptr : &*it;
    };
    // A folder this run creates, as the recorder records it.
    const auto readFolder = [&] {
        UninstallLogEntry e;
        e.kind = Kind::CreatedFolder;
        e.succeeded = true;
        if (!fields.Text(e.path))
            return false;
        entries.push_back(std::move(e));
        return true;
    };
    switch (fields.Kind()) {
    case JournalKind::folder:
        return readFolder();
    case JournalKind::files: {
        // The missing folders come before the files in the entries, as the
        // recorder creates them before it writes.
        std::uint32_t count = 0;
        if (!fields.Number(count))
            return false;
        std::vector<UninstallLogEntry> files;
        for (std::uint32_t i = 0; i < count; ++i) {
            UninstallLogEntry e;
            e.kind = Kind::InstalledFile;
            bool existed = false, temporary = false;
            if (!fields.Text(e.path) || !fields.Flag(existed) || !fields.Flag(temporary))
                return false;
            // A temporary file gets no entry, and the recorder listed no folders for it.
            if (temporary)
                continue;
            // Something already there is left alone, unless a backup of it
            // turns up.
            e.keepOnRollBack = existed;
            if (existed)
                e.originalPath = e.path;
            files.push_back(std::move(e));
        }
        // After the files comes the count of missing folders that AnnounceFiles wrote.
        if (!fields.Number(count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!readFolder())
                return false;
        for (UninstallLogEntry& e : files)
            entries.push_back(std::move(e));
        return true;
    }
    // Starts out kept when something was already at the path; a later backup record and
    // FinishReplay can change that.
    case JournalKind::file: {
        UninstallLogEntry e;
        e.kind = Kind::InstalledFile;
        std::uint32_t detail = 0;
        bool existed = false;
        if (!fields.Text(e.path) || !fields.Number(detail) || !fields.Flag(existed))
            return false;
        e.detail = static_cast<std::int32_t>(detail);
        e.keepOnRollBack = existed;
        if (existed)
            e.originalPath = e.path;
        entries.push_back(std::move(e));
        return true;
    }
    // The entry has no path yet. A link record supplies it; without one, undo_object deletes
    // nothing for it.
    case JournalKind::shortcut: {
        std::uint32_t kind = 0;
        if (!fields.Number(kind))
            return false;
        UninstallLogEntry e;
        e.kind = static_cast<std::int32_t>(kind);
        entries.push_back(std::move(e));
        return true;
    }
    case JournalKind::link: {
        // A link record with no shortcut entry before it fails the replay.
        UninstallLogEntry* e = newest([](const UninstallLogEntry& x) { return UninstallLogEntry::IsShortcut(x.kind); });
        return e != nullptr && fields.Text(e->path);
    }
    case JournalKind::key: {
        UninstallLogEntry e;
        e.kind = Kind::UninstallKey;
        // Reads whether the key existed before: an existing key is kept unless a usable backup
        // turns up.
        if (!fields.Flag(e.keepOnRollBack))
            return false;
        entries.push_back(std::move(e));
        return true;
    }
    case JournalKind::backup: {
        std::uint32_t role = 0, attributes = 0;
        std::wstring source, name;
        bool needsCompletion = false;
        if (!fields.Number(role) || !fields.Text(source) || !fields.Text(name) || !fields.Number(attributes) ||
            !fields.Flag(needsCompletion))
            return false;
        UninstallLogEntry* e = nullptr;
        switch (static_cast<BackupRole>(role)) {
        case BackupRole::file:
            // Matches on the exact path string, so a differently spelled path finds no entry.
            e = newest([&](const UninstallLogEntry& x) { return x.kind == Kind::InstalledFile && x.path == source; });
            break;
        case BackupRole::shortcut:
            e = newest([](const UninstallLogEntry& x) { return UninstallLogEntry::IsShortcut(x.kind); });
            break;
        case BackupRole::key:
            e = newest([](const UninstallLogEntry& x) { return x.kind == Kind::UninstallKey; });
            break;
        case BackupRole::temporary:
            return false;  // the run's temporary files are the caller's
        }
        // A backup with no matching entry is ignored, and replay goes on.
        if (e == nullptr)
            return true;
        e->backupPath = name;
        e->backupAttributes = attributes;
        // Key backups carry an empty source, so their originalPath stays as it is.
        if (!source.empty())
            e->originalPath = source;
        // The flag was written for copies and for backups with no source. Such a backup counts
        // only once a backup_done record with the same name is read.
        if (needsCompletion)
            backupsToComplete_.push_back(name);
        return true;
    }
    case JournalKind::backup_done: {
        std::wstring name;
        if (!fields.Text(name))
            return false;
        completedBackups_.push_back(name);
        return true;
    }
    default:
        return false;
    }
}

// Call this after every record has been replayed. For each entry that has a backup, it decides
// whether the backup can be trusted.
void UninstallLog::FinishReplay()
{
    const auto listed = [](const std::vector<std::wstring>& names, const std::wstring& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (UninstallLogEntry& e : entries) {
        if (e.backupPath.empty())
            continue;
        // Example: for a copy named X, with X in backupsToComplete_ but not in completedBackups_,
        // complete is false, so the backup is dropped. A moved backup is never listed, so it
        // counts as complete.
        const bool complete = !listed(backupsToComplete_, e.backupPath) || listed(completedBackups_, e.backupPath);
        if (complete && is_file(fs_, e.backupPath)) {
            // Because the backup is usable, rollback deletes what is at the path and restores the
            // backup.
            e.keepOnRollBack = false;
            continue;
        }
        // No backup to rely on: whatever is at the original place stays,
        // with the attributes it had (the backup began by clearing them).
        e.backupPath.clear();
        e.keepOnRollBack = true;
        // The attributes are put back only when they were recorded as nonzero and the original is
        // still a file.
        if (!e.originalPath.empty() && e.backupAttributes != 0 && is_file(fs_, e.originalPath))
            (void)fs_.set_attributes(e.originalPath, e.backupAttributes);
    }
    // Clearing both lists lets a later replay start from nothing.
    backupsToComplete_.clear();
    completedBackups_.clear();
}
