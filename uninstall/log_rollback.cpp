// The end of a failed run: every entry undone, newest first.
#include "uninstall/uninstall_log.h"

#include "support/product.h"
#include "support/text.h"

using namespace av::platform;
using Kind = UninstallLogEntry::EntryKind;

void UninstallLog::restore_backup(const UninstallLogEntry& entry, const std::wstring& target)
{
    if (entry.backupPath.empty() || target.empty())
        return;
    // The attributes the object had when it was backed up; the backup's own
    // when they are not known.
    std::uint32_t attributes = entry.backupAttributes;
    const bool remembered = attributes != 0 || !fs_.get_attributes(entry.backupPath, attributes);
    (void)fs_.set_attributes(entry.backupPath, attr_normal);
    // On failure the backup stays in the temporary folder under its name.
    if (fs_.move_file(entry.backupPath, target))
        return;
    if (remembered)
        (void)fs_.set_attributes(target, attributes);
}

void UninstallLog::roll_back_key(const UninstallLogEntry& entry)
{
    // A key that existed but could not be saved stays as it is; without a
    // product key there is no subkey to name (and an empty name would mean
    // every uninstall key).
    if (entry.keepOnRollBack || productKey_.empty())
        return;
    (void)rights_.set_privilege(L"SeRestorePrivilege", true);
    std::unique_ptr<registry_key> uninstall;
    if (!open_key(reg_, kUninstallRootKey, key_access::all, uninstall)) {
        if (!entry.backupPath.empty()) {
            std::unique_ptr<registry_key> product;
            if (!uninstall->open_subkey(productKey_, key_access::all, product)) {
                (void)product->restore(entry.backupPath);
                product.reset();
            }
            (void)fs_.set_attributes(entry.backupPath, attr_normal);
            (void)fs_.delete_file(entry.backupPath);
        } else {
            (void)uninstall->delete_subkey_tree(productKey_);
        }
        uninstall.reset();
    }
    (void)rights_.set_privilege(L"SeRestorePrivilege", false);
}

void UninstallLog::RollBack()
{
    while (!entries.empty())
        UndoNewest();
}

bool UninstallLogEntry::LeftAlone() const
{
    return keepOnRollBack && (originalPath.empty() || SamePath(path, originalPath));
}

void UninstallLog::undo_object(const UninstallLogEntry& e)
{
    // What is at `path` was made by this run, unless something was there
    // before that could not be backed up.
    if (!e.path.empty() && !e.LeftAlone()) {
        (void)fs_.set_attributes(e.path, attr_normal);
        (void)fs_.delete_file(e.path);
    }
    // A file goes back to its own path; a previous shortcut goes back to
    // where the previous installation had it.
    restore_backup(e, e.originalPath.empty() ? e.path : e.originalPath);
}

void UninstallLog::UndoNewest()
{
    if (entries.empty())
        return;
    const UninstallLogEntry& e = entries.back();
    switch (e.kind) {
    case Kind::CreatedFolder:
        (void)fs_.remove_folder(e.path);
        break;
    case Kind::InstalledFile:
    case Kind::MenuShortcut:
    case Kind::MenuUninstallShortcut:
    case Kind::DesktopShortcut:
        undo_object(e);
        break;
    case Kind::UninstallKey:
        roll_back_key(e);
        break;
    case Kind::ProductRegistration:
    default:
        break;
    }
    entries.pop_back();
}
