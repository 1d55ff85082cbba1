// Recording: the entries of a run, the folders it creates on the way and
// the backups of what it replaces.
#include "uninstall/uninstall_log.h"

#include "platform/win_error.h"
#include "support/win_path.h"

#include <unordered_map>

using namespace av::platform;
using Kind = UninstallLogEntry::EntryKind;

namespace {

// Paths pass through the shell's buffers: longer ones are cut to 259 characters.
using winpath::kMaxPath;
// The temporary folder must leave room for the file name in such a buffer.
constexpr std::size_t kMaxTempFolder = 246;

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

std::wstring within_max_path(const std::wstring& path)
{
    return path.size() < kMaxPath ? path : path.substr(0, kMaxPath - 1);
}

// Length of the root of a path: "C:\" (3), "C:" (2), "\\server\share\"
// (through the share's separator), "\" or "/" (1); 0 for a relative path.
std::size_t root_length(const std::wstring& path)
{
    if (path.size() >= 2 && path[1] == L':')
        return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        std::size_t i = 2;
        for (int part = 0; part < 2 && i < path.size(); ++part) {
            while (i < path.size() && !is_separator(path[i]))
                ++i;
            if (i < path.size())
                ++i;
        }
        return i;
    }
    if (!path.empty() && is_separator(path[0]))
        return 1;
    return 0;
}

// The path without its last element, as PathRemoveFileSpecW leaves it: the
// root keeps its separator, other folders lose theirs.
std::wstring parent_of(const std::wstring& path)
{
    const std::size_t root = root_length(path);
    std::size_t end = path.size();
    while (end > root && is_separator(path[end - 1]))
        --end;
    while (end > root && !is_separator(path[end - 1]))
        --end;
    while (end > root && is_separator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

}  // namespace

struct UninstallLog::backup_result {
    std::wstring path;  // the backup; empty when none was taken
    bool sourceMissing = false;  // there was nothing to back up
    std::uint32_t attributes = 0;  // the source's attributes
    std::error_code error;  // why no backup was taken
};

std::error_code UninstallLog::journal_write(const JournalRecord& record)
{
    return journaling() ? journal_->Write(record) : std::error_code {};
}

UninstallLog::backup_result UninstallLog::make_backup(const std::wstring* source, bool copy, BackupRole role)
{
    const auto failed = [](std::error_code why) {
        backup_result result;
        result.error = why;
        return result;
    };
    std::wstring folder = backupFolder_;
    if (folder.empty()) {
        // A run's backups go only where its journal is trusted to find them
        // (its temporary folder, named by SetBackupFolder), never into the
        // user's temporary folder.
        if (journaling())
            return failed(av::win_error::make(av::win_error::path_not_found));
        if (const std::error_code ec = folders_.temp_folder(folder))
            return failed(ec);
    }
    if (folder.size() > kMaxTempFolder)
        return failed(av::win_error::make(av::win_error::filename_too_long));
    std::wstring name;
    if (const std::error_code ec = fs_.temp_file_name(folder, L"av", name))
        return failed(ec);
    // The system created the file to reserve the name; the backup replaces it.
    // A reservation that will not go is no name for a backup, and is not left
    // behind either if a second attempt can remove it.
    if (const std::error_code ec = fs_.delete_file(name)) {
        (void)fs_.delete_file(name);
        return failed(ec);
    }
    // The backup's place reaches the journal before anything is moved; a
    // copy (and a saved key) is complete only once a second record says so.
    const auto announce = [&](std::uint32_t attributes) {
        return journal_write(JournalRecord(JournalKind::backup)
                                 .Number(static_cast<std::uint32_t>(role))
                                 .Text(source ? *source : std::wstring())
                                 .Text(name)
                                 .Number(attributes)
                                 .Number(copy || !source ? 1 : 0));
    };
    if (!source) {
        if (const std::error_code ec = announce(0))
            return failed(ec);
        return {name, false, 0, {}};
    }

    std::uint32_t attributes = 0;
    if (const std::error_code ec = fs_.get_attributes(*source, attributes)) {
        if (av::win_error::is_not_found(ec))
            return {{}, true, 0, {}};
        // Without its attributes the copy could not be made faithful (a
        // read-only file would come back writable): no backup.
        return failed(ec);
    }
    if (attributes & attr_directory)
        return failed(av::win_error::make(av::win_error::directory));
    if (const std::error_code ec = announce(attributes))
        return failed(ec);
    (void)fs_.set_attributes(*source, attr_normal);
    std::error_code ec = copy ? fs_.copy_file(*source, name, true) : fs_.move_file(*source, name);
    if (!ec) {
        if (copy)
            (void)fs_.set_attributes(*source, attributes);
        (void)fs_.set_attributes(name, attributes);
        if (copy)
            ec = journal_write(JournalRecord(JournalKind::backup_done).Text(name));
        if (!ec)
            return {name, false, attributes, {}};
        // A copy the journal does not know as complete cannot be relied on.
        (void)fs_.set_attributes(name, attr_normal);
        (void)fs_.delete_file(name);
        return failed(ec);
    }
    (void)fs_.set_attributes(*source, attributes);
    // A failed copy may leave part of the data under the name; it goes, but
    // only while the source is still in place (never destroy the last copy).
    if (is_file(fs_, *source))
        (void)fs_.delete_file(name);
    return failed(ec);
}

std::wstring UninstallLog::MakeBackup(const std::wstring* source, bool copy)
{
    return make_backup(source, copy, BackupRole::temporary).path;
}

void UninstallLog::create_folders(const std::wstring& folder)
{
    const std::wstring path = within_max_path(folder);
    // The usual case, a folder that is there already, costs one look-up
    // instead of one per level.
    if (is_folder(fs_, path))
        return;
    const std::size_t root = root_length(path);
    std::size_t pos = root;
    while (pos < path.size()) {
        while (pos < path.size() && is_separator(path[pos]))
            ++pos;
        if (pos >= path.size())
            break;
        while (pos < path.size() && !is_separator(path[pos]))
            ++pos;
        const std::wstring prefix = path.substr(0, pos);
        if (is_folder(fs_, prefix))
            continue;
        if (journaling() && !journal_->Covers(prefix) &&
            journal_write(JournalRecord(JournalKind::folder).Text(prefix)))
            return;
        if (fs_.create_folder(prefix))
            return;  // the step that needs the folder fails on its own
        fs_.notify_folder_created(prefix);
        UninstallLogEntry entry;
        entry.kind = Kind::CreatedFolder;
        entry.path = prefix;
        entry.succeeded = true;
        entries.push_back(std::move(entry));
    }
}

bool UninstallLog::RecordFile(const std::wstring& path, std::int32_t detail, bool copyBackup)
{
    pending = true;
    create_folders(parent_of(within_max_path(path)));

    UninstallLogEntry entry;
    entry.kind = Kind::InstalledFile;
    entry.path = path;
    entry.detail = detail;
    entry.succeeded = false;
    entries.push_back(std::move(entry));
    UninstallLogEntry& added = entries.back();

    std::uint32_t attributes = 0;
    const std::error_code ec = fs_.get_attributes(path, attributes);
    const bool existed = !av::win_error::is_not_found(ec);
    if (journaling() && !journal_->Covers(path)) {
        const std::error_code unrecorded = journal_write(JournalRecord(JournalKind::file)
                                                             .Text(path)
                                                             .Number(static_cast<std::uint32_t>(detail))
                                                             .Number(existed ? 1 : 0));
        if (unrecorded) {
            added.keepOnRollBack = existed;
            lastBackupError = unrecorded;
            return false;
        }
    }
    if (!existed)
        return true;
    // There is (or may be) something at the path: keep it safe.
    const backup_result backup = make_backup(&path, copyBackup, BackupRole::file);
    if (backup.sourceMissing)
        return true;
    added.originalPath = path;
    if (backup.path.empty()) {
        added.keepOnRollBack = true;
        lastBackupError = backup.error;
        return false;
    }
    added.backupPath = backup.path;
    added.backupAttributes = backup.attributes;
    return true;
}

bool UninstallLog::RecordShortcut(int selector, const std::wstring& folder)
{
    pending = true;
    UninstallLogEntry entry;
    entry.kind = selector == 0 ? Kind::MenuShortcut
        : selector == 1        ? Kind::MenuUninstallShortcut
                               : Kind::DesktopShortcut;
    entry.succeeded = false;
    const std::int32_t kind = entry.kind;
    // No folder (it could not be found): the shortcut cannot be made, so the
    // earlier one stays where it is.
    const auto announce = [&] {
        if (journaling())
            journal_->Add(JournalRecord(JournalKind::shortcut).Number(static_cast<std::uint32_t>(kind)));
    };
    if (folder.empty()) {
        announce();
        entries.push_back(std::move(entry));
        return true;
    }
    create_folders(folder);
    announce();
    entries.push_back(std::move(entry));
    UninstallLogEntry& added = entries.back();

    for (const UninstallLogEntry& previous : previousEntries) {
        if (previous.kind != kind)
            continue;
        std::uint32_t attributes = 0;
        if (previous.path.empty() || av::win_error::is_not_found(fs_.get_attributes(previous.path, attributes)))
            break;
        const backup_result backup = make_backup(&previous.path, false, BackupRole::shortcut);
        if (backup.sourceMissing)
            break;
        added.originalPath = previous.path;
        added.backupPath = backup.path;
        added.backupAttributes = backup.attributes;
        added.keepOnRollBack = backup.path.empty();
        return !added.keepOnRollBack;
    }
    return true;
}

bool UninstallLog::RecordUninstallKey(registry_key* key)
{
    pending = true;
    UninstallLogEntry entry;
    entry.kind = Kind::UninstallKey;
    entry.succeeded = false;
    entries.push_back(std::move(entry));
    UninstallLogEntry& added = entries.back();
    if (!key)
        return true;

    const std::wstring hive = make_backup(nullptr, false, BackupRole::key).path;
    if (!hive.empty()) {
        (void)rights_.set_privilege(L"SeBackupPrivilege", true);
        std::error_code ec = key->save(hive);
        (void)rights_.set_privilege(L"SeBackupPrivilege", false);
        if (!ec)
            ec = journal_write(JournalRecord(JournalKind::backup_done).Text(hive));
        if (!ec) {
            added.backupPath = hive;
            return true;
        }
        (void)fs_.set_attributes(hive, attr_normal);
        (void)fs_.delete_file(hive);
    }
    // The key existed and no copy of it could be kept: a rollback must not
    // delete the earlier installation's registration.
    added.keepOnRollBack = true;
    return false;
}

void UninstallLog::RecordProductRegistration()
{
    pending = true;
    UninstallLogEntry entry;
    entry.kind = Kind::ProductRegistration;
    entry.succeeded = false;
    entries.push_back(std::move(entry));
}

void UninstallLog::Complete(bool succeeded)
{
    if (!pending || entries.empty())
        return;
    pending = false;
    entries.back().succeeded = succeeded;
}

void UninstallLog::Complete(bool succeeded, const std::wstring& path)
{
    if (!pending || entries.empty())
        return;
    pending = false;
    entries.back().succeeded = succeeded;
    entries.back().path = path;
}

bool UninstallLog::AnnounceFiles(const std::vector<std::pair<std::wstring, bool>>& files)
{
    if (!journaling())
        return true;
    JournalRecord record(JournalKind::files);
    record.Number(static_cast<std::uint32_t>(files.size()));
    std::vector<std::wstring> missing;
    // A file cannot be there when its folder is not: one look-up per folder
    // of the batch instead of one per file (a look-up of a path that is not
    // there makes the emulator read the folder above it).
    std::unordered_map<std::wstring, bool> folderThere;
    for (const auto& [path, temporary] : files) {
        const std::wstring parent = parent_of(within_max_path(path));
        auto known = folderThere.find(parent);
        if (known == folderThere.end()) {
            std::uint32_t attributes = 0;
            known = folderThere.emplace(parent, !av::win_error::is_not_found(fs_.get_attributes(parent, attributes)))
                        .first;
        }
        std::uint32_t attributes = 0;
        const bool existed = known->second && !av::win_error::is_not_found(fs_.get_attributes(path, attributes));
        record.Text(path).Number(existed ? 1 : 0).Number(temporary ? 1 : 0);
        if (temporary)
            continue;  // the run's temporary folder exists before the file phase
        // The folders RecordFile will create, outermost first.
        std::size_t pos = root_length(parent);
        while (pos < parent.size()) {
            while (pos < parent.size() && is_separator(parent[pos]))
                ++pos;
            if (pos >= parent.size())
                break;
            while (pos < parent.size() && !is_separator(parent[pos]))
                ++pos;
            const std::wstring prefix = parent.substr(0, pos);
            if (!seenFolders_.insert(prefix).second)
                continue;
            if (!is_folder(fs_, prefix))
                missing.push_back(prefix);
        }
    }
    record.Number(static_cast<std::uint32_t>(missing.size()));
    for (const std::wstring& folder : missing)
        record.Text(folder);
    if (journal_->Write(record))
        return false;
    for (const auto& file : files)
        journal_->Cover(file.first);
    for (const std::wstring& folder : missing)
        journal_->Cover(folder);
    return true;
}
