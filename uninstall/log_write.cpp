// The end of a successful run: the merge with the earlier installation's
// entries, the log file written, the backups deleted.
#include "uninstall/uninstall_log.h"

#include "support/product.h"
#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string_view>

using namespace av::platform;
using Kind = UninstallLogEntry::EntryKind;

namespace {

constexpr std::uint32_t kLogAttributes = attr_readonly | attr_archive | attr_not_content_indexed;

// UTF-16LE bytes of a text.
std::string utf16le(std::wstring_view text)
{
    const std::u16string units = av::details::utf16_from_wide(text);
    std::string out;
    out.reserve(units.size() * 2);
    for (const char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

std::size_t utf16_length(std::wstring_view text)
{
    return av::details::utf16_from_wide(text).size();
}

std::error_code write_text(output_file& file, const std::string& bytes)
{
    return file.write(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

}  // namespace

void UninstallLog::delete_backup(UninstallLogEntry& entry)
{
    if (entry.backupPath.empty())
        return;
    (void)fs_.set_attributes(entry.backupPath, attr_normal);
    (void)fs_.delete_file(entry.backupPath);
    entry.backupPath.clear();
}

void UninstallLog::keep_earlier_shortcuts()
{
    for (auto e = entries.begin(); e != entries.end();) {
        const bool earlier = UninstallLogEntry::IsShortcut(e->kind) && !e->succeeded &&
            std::any_of(previousEntries.begin(), previousEntries.end(),
                [&](const UninstallLogEntry& previous) { return previous.kind == e->kind; });
        if (!earlier) {
            ++e;
            continue;
        }
        // Whatever this run left of its shortcut goes (unless it is the
        // earlier one, still in place because it could not be moved), and
        // the earlier shortcut comes back where it was, attributes and all.
        undo_object(*e);
        delete_backup(*e);  // left only when it could not be moved back
        e = entries.erase(e);
    }
}

bool UninstallLog::Write(
    const std::wstring& logPath, const std::wstring& installFolder, const std::wstring& startMenuFolder)
{
    written_ = true;
    // 1. Carry the previous entries forward unless this run superseded them:
    // a folder or file by its path, the other kinds by their kind alone; a
    // shortcut this run failed to make supersedes nothing.
    keep_earlier_shortcuts();
    while (!previousEntries.empty()) {
        const UninstallLogEntry& previous = previousEntries.back();
        bool superseded = false;
        for (const UninstallLogEntry& e : entries) {
            if (e.kind != previous.kind)
                continue;
            if (previous.kind == Kind::CreatedFolder || previous.kind == Kind::InstalledFile) {
                if (SamePath(e.path, previous.path)) {
                    superseded = true;
                    break;
                }
            } else {
                superseded = true;
                break;
            }
        }
        if (superseded)
            previousEntries.pop_back();
        else
            entries.splice(entries.begin(), previousEntries, std::prev(previousEntries.end()));
    }

    // 2. to 5. The file.
    bool ok = false;
    if (!logPath.empty())
        (void)fs_.set_attributes(logPath, attr_normal);
    std::unique_ptr<output_file> file;
    if (!logPath.empty() && !fs_.create_file(logPath, file)) {
        ok = true;
        const auto put = [&](const std::string& bytes) {
            if (write_text(*file, bytes))
                ok = false;
        };
        put(std::string("\xFF\xFE", 2));
        std::wstring install = L"Install " + productLabel_;
        if (!previousVersion.empty())
            install += L" -- Update (" + previousVersion + L")";
        const std::wstring shortcut = L"Shortcut Path : " + startMenuFolder;
        const std::wstring header[] = {
            L"Uninstall Log File v1",
            L"############ WARNING: Do not delete or modify this file. ############",
            install,
            L"Install Path : " + installFolder,
            shortcut,
            std::wstring(utf16_length(shortcut), L'-'),
        };
        for (const std::wstring& text : header)
            put(utf16le(L"// " + text + L"\r\n"));

        unsigned index = 0;
        for (UninstallLogEntry& e : entries) {
            if (e.kind == Kind::UninstallKey)
                e.path = std::wstring(L"HKEY_LOCAL_MACHINE\\") + kUninstallRootKey + L"\\" + productKey_;
            else if (e.kind == Kind::ProductRegistration)
                e.path = L"HKEY_CLASSES_ROOT\\...";
            wchar_t prefix[48];
            std::swprintf(prefix, std::size(prefix), L"%04u:%04x:%c -- ", index++,
                static_cast<unsigned>(e.kind * 256 + (e.detail & 0xFF)), e.succeeded ? L'1' : L'0');
            put(utf16le(prefix + e.path + L"\r\n"));
        }
        // Data that may not have reached the disk counts as not written.
        if (file->close())
            ok = false;
        file.reset();
        (void)fs_.set_attributes(logPath, kLogAttributes);
    }

    // 6. Nothing is restored after this point: the backups go.
    DeleteBackups();
    return ok;
}

void UninstallLog::DeleteBackups()
{
    for (UninstallLogEntry& e : entries)
        delete_backup(e);
}
