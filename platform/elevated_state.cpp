/*
 * Works out where the installer's and uninstaller's elevated state lives below the Windows folder,
 * and checks that a path stays strictly inside such a folder. It also makes and removes one run's
 * protected folder, and builds the byte image of the access list those folders get.
 * locate_elevated_state only computes paths. elevated_run_folder::make then creates the root and
 * the run folder through file_system, and records the places only on success, so that its
 * destructor does nothing when make() never succeeded. protected_folder_descriptor emits header,
 * list and two entries through descriptor_writer, and the sizes it writes must match the bytes
 * that follow.
 */
#include "platform/elevated_state.h"

#include "platform/win_error.h"
#include "support/product.h"
#include "support/win_path.h"

namespace av::platform {
namespace {

constexpr wchar_t kRootSuffix[] = L" Setup";
constexpr wchar_t kInstallFolder[] = L"Install";
constexpr wchar_t kUninstallFolder[] = L"Uninstall";
constexpr wchar_t kJournalName[] = L"Install.journal";
constexpr wchar_t kUninstallerCopyName[] = L"Uninstall.exe";

// A self-relative descriptor, little-endian as Windows lays it out.
class descriptor_writer {
public:
    void byte(std::uint8_t b) { bytes_.push_back(b); }
    // Low byte first, as the descriptor is little-endian: the control word 0x9004 is written 04
    // 90.
    void word(std::uint16_t w)
    {
        byte(static_cast<std::uint8_t>(w));
        byte(static_cast<std::uint8_t>(w >> 8));
    }
    // Low word first: 0x1F01FF is written FF 01 1F 00.
    void dword(std::uint32_t d)
    {
        word(static_cast<std::uint16_t>(d));
        word(static_cast<std::uint16_t>(d >> 16));
    }
    // S-1-5-<sub...>: the NT authority, its authority written big-endian.
    void nt_sid(std::initializer_list<std::uint32_t> subauthorities)
    {
        byte(1);  // revision
        byte(static_cast<std::uint8_t>(subauthorities.size()));
        // The six-byte identifier authority, value 5, is the one field written most significant
        // byte first.
        for (std::uint8_t b : {0, 0, 0, 0, 0, 5})
            byte(b);
        for (std::uint32_t s : subauthorities)
            dword(s);
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Bytes nt_sid writes: revision, count and six authority bytes, then four per subauthority; two
// subauthorities give 16 and one gives 12.
constexpr std::size_t nt_sid_size(std::size_t subauthorities)
{
    return 8 + 4 * subauthorities;
}

}  // namespace

std::error_code locate_elevated_state(known_folders& folders, elevated_run run, elevated_places& places)
{
    std::wstring windows;
    if (const std::error_code ec = folders.folder(csidl::windows, windows))
        return ec;
    elevated_places result;
    result.root = winpath::PathJoin(windows, std::wstring(kMakerName) + kRootSuffix);
    result.run_folder = winpath::PathJoin(result.root, run == elevated_run::install ? kInstallFolder : kUninstallFolder);
    if (run == elevated_run::install)
        result.journal = winpath::PathJoin(result.run_folder, kJournalName);
    else
        result.uninstaller_copy = winpath::PathJoin(result.run_folder, kUninstallerCopyName);
    // Only reached once the Windows folder is known, so a failed lookup leaves places as it was.
    places = std::move(result);
    return {};
}

bool is_inside_elevated_state(std::wstring_view path, std::wstring_view folder)
{
    const std::wstring p(path);
    const std::wstring f(folder);
    // The prefix test alone does not do: the steps below also reject the folder itself and any
    // dotted or stream-naming component.
    if (!is_absolute_path(p) || !is_absolute_path(f) || !winpath::IsInsideFolder(p, f))
        return false;
    const std::vector<std::wstring> components = winpath::PathComponents(p);
    // A path with as many components as the folder is the folder itself, not something below it.
    if (components.size() <= winpath::PathComponents(f).size())
        return false;
    for (const std::wstring& c : components) {
        // A ".." component could lead back out after the prefix test passed, and a ':' names a
        // stream.
        if (c == L"." || c == L".." || c.find(L':') != std::wstring::npos)
            return false;
    }
    return true;
}

elevated_run_folder::~elevated_run_folder()
{
    remove_when_empty();  // nothing before make() succeeded: the places are empty
}

std::error_code elevated_run_folder::make(const elevated_places& places)
{
    // The root may vanish between its making and the run folder's when the
    // other program's run ends at that moment: one more try then.
    std::error_code ec;
    // A second pass happens only when creating the run folder reports not found, which is how a
    // root removed in between shows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ec = files_.create_protected_folder(places.root);
        // An existing root is used as it is; any other failure returns before anything is
        // recorded, so nothing is removed later.
        if (ec && ec != win_error::make(win_error::already_exists))
            return ec;
        ec = files_.create_protected_folder(places.run_folder);
        if (ec == win_error::make(win_error::already_exists)) {
            // Left by a run that ended without tidying up: taken away when
            // empty, never used as it is.
            if (files_.remove_folder(places.run_folder))
                return ec;
            ec = files_.create_protected_folder(places.run_folder);
        }
        if (!win_error::is_not_found(ec))
            break;
    }
    if (ec) {
        (void)files_.remove_folder(places.root);  // when this call made it, and nothing else is there
        return ec;
    }
    // Recorded only on success, so the destructor and remove_when_empty touch nothing after a
    // failed make().
    places_ = places;
    return {};
}

void elevated_run_folder::remove_when_empty()
{
    remove_elevated_folders(files_, places_);
}

void remove_elevated_folders(file_system& files, const elevated_places& places)
{
    // Empty strings skip a step, and removal errors are ignored, so calling this again is allowed.
    if (!places.run_folder.empty())
        (void)files.remove_folder(places.run_folder);
    if (!places.root.empty())
        (void)files.remove_folder(places.root);
}

std::vector<std::uint8_t> protected_folder_descriptor()
{
    constexpr std::uint16_t kDaclPresent = 0x0004;
    constexpr std::uint16_t kDaclProtected = 0x1000;
    constexpr std::uint16_t kSelfRelative = 0x8000;
    constexpr std::uint8_t kAccessAllowed = 0;
    constexpr std::uint8_t kInheritedByFilesAndFolders = 0x01 | 0x02;
    constexpr std::uint32_t kFullControl = 0x1F01FF;
    // Revision, padding byte, control word and four 32-bit offsets: 1 + 1 + 2 + 16 = 20.
    constexpr std::size_t kHeaderSize = 20;
    constexpr std::size_t kAclHeaderSize = 8;
    constexpr std::size_t kAceHeaderSize = 8;  // header and mask
    // Entry sizes are 8 + 16 = 24 for Administrators and 8 + 12 = 20 for SYSTEM, so the whole list
    // is 8 + 24 + 20 = 52 bytes, the size written below.
    constexpr std::size_t kAdministratorsAce = kAceHeaderSize + nt_sid_size(2);
    constexpr std::size_t kSystemAce = kAceHeaderSize + nt_sid_size(1);

    descriptor_writer out;
    out.byte(1);  // revision
    out.byte(0);
    out.word(kDaclPresent | kDaclProtected | kSelfRelative);
    out.dword(0);  // owner: the creator's default
    out.dword(0);  // group: likewise
    out.dword(0);  // no audit list
    out.dword(kHeaderSize);  // the access list follows the header

    out.byte(2);  // ACL_REVISION
    out.byte(0);
    out.word(static_cast<std::uint16_t>(kAclHeaderSize + kAdministratorsAce + kSystemAce));
    out.word(2);  // entries
    out.word(0);

    out.byte(kAccessAllowed);
    out.byte(kInheritedByFilesAndFolders);
    out.word(static_cast<std::uint16_t>(kAdministratorsAce));
    out.dword(kFullControl);
    out.nt_sid({32, 544});  // BUILTIN\Administrators

    out.byte(kAccessAllowed);
    out.byte(kInheritedByFilesAndFolders);
    out.word(static_cast<std::uint16_t>(kSystemAce));
    out.dword(kFullControl);
    out.nt_sid({18});  // NT AUTHORITY\SYSTEM
    return out.take();
}

}  // namespace av::platform
