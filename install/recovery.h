// The installation run's journal as the run writes it and as the next start
// reads it back.
//
// The run (install/installation_run.cpp) opens the journal before its first
// change; the recorder then writes the records of every change it makes
// (uninstall/uninstall_log.h), and the run adds its own: the product, the
// temporary folder, the next files of the table, the product path value as
// it was, and at the commit point (that value written) the recorder's whole
// state with the log's place. The run removes the journal when it ends,
// whatever the outcome.
//
// A journal found at the next start belongs to a run that was stopped dead.
// Its recovery runs before the installed version is detected:
//  - cut before the commit point: it rolls back exactly as a failed run
//    does, newest first, with the recorder's own undo, then puts the
//    product path value back, removes the run's temporary files (putting
//    back what they replaced) and its temporary folder;
//  - cut after it: it rolls forward, as the run would have ended: the
//    product's registration run is started again when it had not ended
//    (the installation it finishes is then the same as a whole run's), the
//    uninstall log is written from the committed state, and the backups and
//    temporary files go.
// Every step can be repeated safely, and each step done is marked in the
// journal, so a recovery stopped in its turn resumes where it was. A step
// that fails (a locked file) ends the recovery with the journal kept.
#pragma once

#include "install/registration.h"
#include "platform/elevated_state.h"
#include "platform/machine.h"

#include <cstdint>
#include <string>
#include <system_error>

class InstallationState;
class UninstallLog;

// The exit code with which the product's registration run says it
// registered itself (-10).
inline constexpr std::uint32_t kRegisteredExitCode = 0xFFFFFFF6u;

// The journal's place: the installer's folder of elevated state
// (platform/elevated_state.h), the only place a journal is followed from.
std::error_code JournalPlace(av::platform::known_folders& folders, av::platform::elevated_places& places);

// --- The run's side ----------------------------------------------------------

// Makes the run folder of elevated state (`runFolder` removes it when the run
// ends), creates the journal there with its first record (product label and
// key, the run's temporary folder), then the temporary folder itself, which
// also holds the recorder's backups from then on. On failure nothing is left.
std::error_code StartRunJournal(const av::platform::machine& machine, av::platform::elevated_run_folder& runFolder,
    UninstallLog& recorder, const std::wstring& productLabel, const std::wstring& productKey,
    const std::wstring& temporaryFolder);
// The product path value as it is, before it is written.
bool JournalProductPath(UninstallLog& recorder, const ProductPathBefore& before);
// What a roll forward needs besides the recorder's state.
struct CommitPlaces {
    std::wstring logPath;  // empty when it could not be formed
    std::wstring installFolder;
    std::wstring startMenuFolder;
    std::wstring registration;  // the registration run's command line
    std::wstring registrationFolder;  // and its working folder
};
// The commit point: the recorder's whole state and `places`.
bool JournalCommit(UninstallLog& recorder, const CommitPlaces& places);
// The registration run ended (a roll forward does not start it again).
void JournalRegistration(UninstallLog& recorder, bool registered);

// --- The next start's side -------------------------------------------------

enum class RecoveryOutcome {
    none,  // no journal
    busy,  // the journal is held by a run still alive: left alone
    rolledBack,  // the interrupted run was undone
    rolledForward,  // the interrupted run was finished
    unfinished,  // a step failed; the journal keeps what remains
};

struct RecoveryResult {
    RecoveryOutcome outcome = RecoveryOutcome::none;
    std::error_code error;  // unfinished: why
    std::wstring subject;  // unfinished: the object concerned
};

// Recovers the run whose journal is at `places.journal` on `machine`, then
// removes the folders of elevated state when they are empty. The installer's
// lock of `state` is given up while the product's registration run is
// started again, as during a run.
RecoveryResult RecoverInterruptedRun(
    const av::platform::machine& machine, const av::platform::elevated_places& places, InstallationState& state);
