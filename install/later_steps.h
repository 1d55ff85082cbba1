// The steps of the installation run after the product path value: the
// shortcuts, the program list's entry, the product's registration run and
// the uninstall log. Past that value the installation stands, so a failure of
// one of them undoes nothing; the run notes which failed, and the End page,
// the /LOG file and the unattended exit code say so.
#pragma once

#include <string>

enum LaterStep : unsigned {
    kShortcutsStep = 1u << 0,
    kRegistryStep = 1u << 1,  // "DisplayName" or "UninstallString" not written
    kRegistrationRunStep = 1u << 2,  // not started, or not ended with -10
    kUninstallLogStep = 1u << 3,  // "Uninstall.ulog" not written: no uninstall
};

// Message 140 naming the failed steps (LaterStep flags) in the current
// language, the uninstall log first; empty when none failed.
std::wstring IncompleteInstallationText(unsigned failedSteps);
