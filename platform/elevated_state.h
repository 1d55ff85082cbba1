// Where the installer and the product's uninstaller, both running with
// administrator rights, keep what they will later trust: the journal the
// next start obeys, the backups a rollback puts back, the run's temporary
// files and the uninstaller's temporary copy, which it starts. None of these
// may sit where an ordinary program of the user can write (the user's
// temporary folder, a downloads folder): a file replaced there would be
// obeyed, restored or started with administrator rights.
//
// Layout, below the machine's Windows folder (known folder csidl::windows),
// which only Administrators and SYSTEM may write to on a standard Windows:
//
//   <Windows>\Arvell & Divizere Setup\        the root, made when missing
//       Install\                             the installer's run folder
//           Install.journal                  its journal (a fixed name: the
//                                            next start finds it there)
//           av*.tmp                          the recorder's backups
//           arvell_{<uuid>}\                 the run's temporary folder
//       Uninstall\                           the uninstaller's run folder
//           Uninstall.exe                    its temporary copy
//
// A run makes its folder anew, with an access list of its own that allows
// Administrators and SYSTEM only and inherits nothing from above
// (file_system::create_protected_folder); a run folder found already there
// is never taken over. A journal is followed only from `journal`, a backup
// restored only from inside `run_folder` (is_inside_elevated_state). At the
// end, the run folder and then the root are removed when empty.
//
// Wine keeps no access lists and reports every owner as the user, so nothing
// here reads an owner or an access list back from disk: trust comes from the
// place and from making the folder anew. The list itself is tested on the
// descriptor in memory (protected_folder_descriptor).
#pragma once

#include "platform/file_system.h"
#include "platform/known_folders.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace av::platform {

// The program whose state it is.
enum class elevated_run { install, uninstall };

struct elevated_places {
    std::wstring root;  // <Windows>\Arvell & Divizere Setup
    std::wstring run_folder;  // <root>\Install or <root>\Uninstall
    std::wstring journal;  // <root>\Install\Install.journal
    std::wstring uninstaller_copy;  // <root>\Uninstall\Uninstall.exe
};

// The places of `run` on the machine of `folders`; nothing is touched. Fails
// as the Windows folder's lookup fails.
std::error_code locate_elevated_state(known_folders& folders, elevated_run run, elevated_places& places);

// Whether `path` names something strictly below `folder`: whole components,
// ignoring case, with no "." or ".." component and no stream name (":") after
// the root. A journal's record or a backup naming any other place is not
// followed.
bool is_inside_elevated_state(std::wstring_view path, std::wstring_view folder);

// The run folder of one run, made anew by make() and removed, when empty,
// together with the root, by remove_when_empty() or at the owner's end.
class elevated_run_folder {
public:
    explicit elevated_run_folder(file_system& files)
        : files_(files)
    {
    }
    ~elevated_run_folder();
    elevated_run_folder(const elevated_run_folder&) = delete;
    elevated_run_folder& operator=(const elevated_run_folder&) = delete;

    // Makes the root when it is missing, then the run folder, both protected.
    // An empty run folder left by an earlier run is removed first; one that
    // still holds something is not taken over: already_exists.
    std::error_code make(const elevated_places& places);
    // The run folder, then the root, each removed when empty. Safe to repeat.
    void remove_when_empty();

private:
    file_system& files_;
    elevated_places places_;  // empty until make() succeeds
};

// The run folder, then the root, each removed when empty (after a recovery,
// which made neither).
void remove_elevated_folders(file_system& files, const elevated_places& places);

// The access list a folder of elevated state is made with, as Windows'
// self-relative security descriptor: no owner, no group (the creator's
// defaults), a protected list (nothing inherited from above) of two entries
// allowing full control (0x1F01FF) to Administrators (S-1-5-32-544) and
// SYSTEM (S-1-5-18), each inherited by the files and folders below
// (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE).
std::vector<std::uint8_t> protected_folder_descriptor();

}  // namespace av::platform
