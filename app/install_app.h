// The application object of the installer: every decision of one run
// (language, update situation, folders, shortcut options, mode, outcome),
// the uninstall recorder and the installer's single-instance mutex, for the
// product named in support/product.h. Pages and the installation run
// exchange data only through it, each through the interface its own layer
// owns (wizard::WizardApp, InstallationState).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/single_instance.h"
#include "framework/application.h"
#include "install/installation_state.h"
#include "install/unattended.h"
#include "platform/machine.h"
#include "support/product.h"
#include "support/version_info.h"
#include "uninstall/uninstall_log.h"
#include "wizard/wizard_app.h"

class CInstallApp : public CWinApp, public wizard::WizardApp, public InstallationState {
public:
    // Creates the single-instance mutex of `applicationId` (not owned) and
    // puts the installer's icon in the icon hook.
    // Everything the start-up and the installation touch is on `machine`,
    // which must outlive the object.
    explicit CInstallApp(
        const std::wstring& applicationId, const av::platform::machine& machine = av::platform::system_machine());
    ~CInstallApp() override;

    // The start-up: checks, language, defaults, then the wizard. Always false.
    bool InitInstance() override;

    // "Korvane 6.03g" in French, "Korvaline 6.03g" otherwise; the name alone
    // with nameOnly.
    std::wstring GetProductLabel(bool nameOnly) const;
    // The product key, localized: "Korvane 6" / "Korvaline 6".
    std::wstring GetProductFolderName() const;
    // Message 0 ("Installer"), then " – " and the product label.
    std::wstring GetApplicationTitle(bool withProduct) const;
    // Full path of the installed main program, from the product path value,
    // if it names an existing object; empty otherwise. Read once.
    std::wstring GetInstalledProgramPath();
    // Fills m_strTempFolder with "<run folder>\arvell_{<random uuid>}" (not
    // created), the installer's run folder of elevated state on the machine
    // of `folders` (platform/elevated_state.h). On failure `error` is
    // "%08x (SHGetFolderPath)" with the system error (0 when the path is too
    // long) and m_strTempFolder is unchanged.
    bool MakeTempFolderPath(av::platform::known_folders& folders, std::wstring& error);
    // m_nUpdateState; the previous version into `previousVersion` (if given)
    // for NewerInstalled and Upgrade.
    int GetUpdateState(std::wstring* previousVersion = nullptr) const;
    // The previous installation's "Uninstall.ulog": next to the uninstaller
    // the program list names, next to this installer (only when its folder,
    // `installerFolder`, is the installed main program's folder), or next to
    // the installed main program; empty when none exists.
    std::wstring FindUninstallLog();
    std::wstring FindUninstallLog(const std::wstring& installerFolder);

    // The installation run behind the wizard's Install button and the
    // unattended modes: an exception thrown out of the run is turned into a
    // failed run (rolled back, status message 121, the error box), unless
    // the run had already written its log: then the installation stands and
    // only the error is told.
    bool RunInstallationGuarded(InstallDisplay& page);

    // The user picked language `index` in the language list.
    void OnLanguageSelected(int index);
    // Reloads every text of the wizard after a language change, for a frame
    // that does not do so by itself (the wizard frame does).
    std::function<void()> m_updateTexts;

    // --- What the wizard reads and writes (wizard::WizardApp) ---
    int UpdateState() const override { return m_nUpdateState; }
    std::wstring PreviousVersion() const override { return m_strPreviousVersion; }
    std::wstring ProductLabel(bool nameOnly) const override { return GetProductLabel(nameOnly); }
    std::wstring ProductFolderName() const override { return GetProductFolderName(); }
    std::wstring ApplicationTitle(bool withProduct) const override { return GetApplicationTitle(withProduct); }
    bool AdvancedMode() const override { return m_bAdvancedMode; }
    void SetAdvancedMode(bool advanced) override { m_bAdvancedMode = advanced; }
    bool InstallationDone() const override { return m_bInstallationDone; }
    void SetInstallationDone(bool done) override { m_bInstallationDone = done; }
    unsigned FailedLaterSteps() const override { return m_nFailedLaterSteps; }
    std::wstring InstallFolder() const override { return m_strInstallFolder; }
    void SetInstallFolder(const std::wstring& folder) override { m_strInstallFolder = folder; }
    std::wstring StartMenuFolder() const override { return m_strStartMenuFolder; }
    void SetStartMenuFolder(const std::wstring& folder) override { m_strStartMenuFolder = folder; }
    bool StartMenuShortcut() const override { return m_bStartMenuShortcut; }
    void SetStartMenuShortcut(bool create) override { m_bStartMenuShortcut = create; }
    bool DesktopShortcut() const override { return m_bDesktopShortcut; }
    void SetDesktopShortcut(bool create) override { m_bDesktopShortcut = create; }
    void LanguageSelected(int index) override { OnLanguageSelected(index); }
    bool RunInstallation(InstallDisplay& page) override { return RunInstallationGuarded(page); }

    // --- What the installation run reads and writes (InstallationState;
    // the members it shares with the wizard's view are above) ---
    std::uint64_t PreviousVersionNumber() const override { return m_nPreviousVersion; }
    bool MakeTemporaryFolder(av::platform::known_folders& folders, std::wstring& error) override
    {
        return MakeTempFolderPath(folders, error);
    }
    std::wstring TemporaryFolder() const override { return m_strTempFolder; }
    UninstallLog& Recorder() override { return m_uninstallLog; }
    void SetFailedLaterSteps(unsigned steps) override { m_nFailedLaterSteps = steps; }
    void ReleaseInstallerLock() override { m_installerMutex.Release(); }
    void RetakeInstallerLock() override { m_installerMutex.TryLock(); }

    // The product's uninstall key below HKEY_LOCAL_MACHINE.
    std::wstring UninstallKeyPath() const;

    // The command line after the program's name (tests put theirs here
    // before InitInstance), and the switches read from it.
    std::wstring m_strCommandLine;
    InstallerOptions m_options;

    // The machine this installer works on.
    const av::platform::machine& m_machine;

    // --- Installation state, in declaration order ---
    int m_nUpdateState = FreshInstall;
    // The installed version's display label in the current language: set by
    // the detection and named again at every language change.
    std::wstring m_strPreviousVersion;
    NamedMutex m_installerMutex;
    std::wstring m_strInstallFolder;
    std::wstring m_strStartMenuFolder;
    std::wstring m_strTempFolder;
    bool m_bStartMenuShortcut = false;
    bool m_bDesktopShortcut = false;
    bool m_bAdvancedMode = false;
    UninstallLog m_uninstallLog {m_machine};
    bool m_bInstallationDone = false;
    std::uint64_t m_nPreviousVersion = 0;
    // The steps after the product path value that failed in the last run
    // (LaterStep flags); 0 after a plain success.
    unsigned m_nFailedLaterSteps = 0;
    // The installed main program's version block (NewerInstalled and
    // Upgrade): the previous version's name follows the language from it.
    av::version_info m_installedVersion;

private:
    // Start-up steps of InitInstance (app/startup.cpp).
    void ChooseStartLanguage();
    bool WaitUntilProductClosed();
    // Undoes or finishes an installation that was stopped dead, from its
    // journal: a box (or, unattended, a line of the log file) says what was
    // done; when it cannot finish, Retry/Cancel, or unattended the run ends
    // with kExitRecoveryFailed. False when the start-up ends.
    bool RecoverInterruptedInstallation();
    // The log file of an unattended run, with the recovery's line first.
    void WriteRecoveryNote(LogFileDisplay& log) const;
    void DetectInstalledVersion();
    // m_strPreviousVersion from m_installedVersion, in the current language.
    void LabelPreviousVersion();
    void FillDefaultFolders();
    // Ends an unattended start-up or run: the exit code, and a line in the
    // log file when one was asked for. Returns false (InitInstance's answer).
    bool EndUnattended(int exitCode, const std::wstring& reason);
    bool RunUnattended();
    // The help box (/? and /HELP), or the refusal of a wrong switch named
    // before the help; ends with 0 or 1639. Returns false.
    bool ReportCommandLine(const CommandLineError& error);

    int m_nProductCode = kProductCode;
    bool m_bInstalledPathKnown = false;
    std::wstring m_strRecoveryNote;
    std::wstring m_strInstalledProgramPath;
};

// The process's application object, or null.
CInstallApp* GetInstallApp();
