// The start-up sequence in the Linux build: language choice with the stored
// "AvLanguage", the administrator check, the running-product check, the
// refusals, the defaults. The user's locale is the stand-in's; the machine is
// the test's own (an in-memory registry, known folders answered here, an
// ordinary user or an administrator as the test says); the boxes are recorded
// and answered here, and the messages are the installer's own.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <optional>

#include "app/install_app.h"
#include "app/process_init.h"
#include "install/recovery.h"
#include "lang/locale.h"
#include "lang/posix/stand_in_locale.h"
#include "platform/memory_registry.h"
#include "platform/win_error.h"
#include "support/error.h"
#include "support/ui_hooks.h"
#include "tests/app/installer_strings.h"
#include "tests/install/run_machine.h"
#include "tests/lang/message_table.h"
#include "tests/platform/scratch.h"
#include "tests/support/resource_builders.h"
#include "wizard/page_texts.h"
#include "wizard/wizard_app.h"

namespace {

namespace platform = av::platform;

constexpr wchar_t kCommonPrograms[] = L"C:\\ProgramData\\Start Menu\\Programs";
constexpr wchar_t kUserPrograms[] = L"C:\\Users\\u\\Start Menu\\Programs";
constexpr wchar_t kProgramFiles[] = L"C:\\Program Files";

struct Box {
    std::wstring text;
    std::uint32_t type;
};

// Known folders answered by the test: Program Files, the start menus (the
// all-users one only while `commonPrograms` is set).
class StartupFolders final : public platform::known_folders {
public:
    bool commonPrograms = true;
    bool programFiles = true;
    std::error_code folder(int csidl, std::wstring& path) override
    {
        const std::error_code none = av::win_error::make(av::win_error::file_not_found);
        switch (csidl) {
        case platform::csidl::program_files:
            if (!programFiles)
                return none;
            path = kProgramFiles;
            return {};
        case platform::csidl::common_programs:
            if (!commonPrograms)
                return none;
            path = kCommonPrograms;
            return {};
        case platform::csidl::programs:
            path = kUserPrograms;
            return {};
        default:
            return none;
        }
    }
    std::error_code temp_folder(std::wstring&) override { return av::win_error::make(av::win_error::path_not_found); }
};

class Startup : public testing::Test {
protected:
    void SetUp() override
    {
        InitializeProcess();
        SetMessageBoxFunction([this](const std::wstring& text, std::uint32_t type) {
            boxes_.push_back({text, type});
            if (onBox_)
                onBox_();
            if (answers_.empty())
                return kIdCancel;
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxFunction({});
        av::locale::set_stand_in_user_locale(1033);
        SetLanguage(0);
    }

    void StoreLanguage(const platform::registry_value& value)
    {
        std::unique_ptr<platform::registry_key> key;
        bool created = false;
        ASSERT_FALSE(registry_.local_machine()->create_subkey(
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane 6", platform::key_access::all, key,
            created));
        ASSERT_FALSE(key->set_value(L"AvLanguage", value));
    }

    // Runs InitInstance of a fresh application object for a user of `lcid`,
    // with `commandLine` after the program's name.
    std::unique_ptr<CInstallApp> Start(std::uint32_t lcid, const std::wstring& commandLine = {})
    {
        av::locale::set_stand_in_user_locale(lcid);
        auto app = std::make_unique<CInstallApp>(ApplicationId(), machine_);
        app->m_strCommandLine = commandLine;
        EXPECT_FALSE(app->InitInstance());  // always false
        return app;
    }

    platform::memory_registry registry_;
    StartupFolders folders_;
    av::test::recording_processes processes_;
    av::test::answering_rights rights_;
    const platform::machine machine_ {
        platform::system_file_system(), registry_, folders_, processes_, platform::system_shell_links(), rights_};
    test::ScopedMessageTable messages_ {test::InstallerStrings()};
    std::vector<Box> boxes_;
    std::deque<int> answers_;
    std::function<void()> onBox_;
};

TEST_F(Startup, ProcessInitialisationRan)
{
    EXPECT_TRUE(ProcessorCheckPassed());
    ASSERT_NE(RunningInstanceCounter::Current(), nullptr);
    EXPECT_EQ(RunningInstanceCounter::Current()->Held(), 1);
}

TEST_F(Startup, DutchUserWithoutPreviousInstallationStartsInEnglish)
{
    const auto app = Start(1043);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(GetLanguageSettings().language, 1);
    EXPECT_STREQ(app->m_pszAppName, L"Installer \u2013 Korvaline 6.03g");
    EXPECT_EQ(app->m_nUpdateState, FreshInstall);
    EXPECT_EQ(app->m_strInstallFolder, L"C:\\Program Files\\Arvell & Divizere\\Korvaline 6");
    EXPECT_EQ(app->m_strStartMenuFolder, std::wstring(kCommonPrograms) + L"\\Arvell & Divizere\\Korvaline 6");
    EXPECT_TRUE(app->m_bStartMenuShortcut);
    EXPECT_TRUE(app->m_bDesktopShortcut);
    EXPECT_FALSE(app->m_bAdvancedMode);
    EXPECT_TRUE(app->m_installerMutex.IsOwned());
}

TEST_F(Startup, FrenchUserGetsFrenchNames)
{
    const auto app = Start(1036);
    EXPECT_EQ(GetLanguageSettings().language, 0);
    EXPECT_STREQ(app->m_pszAppName, L"Installeur \u2013 Korvane 6.03g");
    EXPECT_EQ(app->m_strInstallFolder, L"C:\\Program Files\\Arvell & Divizere\\Korvane 6");
}

TEST_F(Startup, UsersOfOtherLanguages)
{
    struct Case {
        std::uint32_t lcid;
        int language;
    } cases[] = {
        {1041, 1},  // Japanese: English
        {1028, 1},  // Traditional Chinese: English
        {2052, 1},  // Simplified Chinese: index 10, no texts, English
        {3084, 0},  // Canadian French: French
        {1031, 2},  // German
        {1049, 1},  // Russian: English
    };
    for (const Case& c : cases) {
        const auto app = Start(c.lcid);
        EXPECT_EQ(GetLanguageSettings().language, c.language) << c.lcid;
    }
    Start(3084);
    EXPECT_EQ(av::locale::runtime_locale_name(), L"fr-CA");
    EXPECT_EQ(GetLanguageSettings().lcid, 1036u);
}

TEST_F(Startup, StoredLanguage)
{
    struct Case {
        std::uint32_t stored;
        int language;  // for a French user
    } cases[] = {
        {5, 1},  // Dutch: accepted, then English (no texts)
        {18, 0},  // Japanese: not a product language, ignored
        {25, 0},  // outside the table: ignored
        {11, 11},  // Italian
        {1, 1},  // English
        {9, 9},  // Romanian
        {6, 0},  // Danish: not offered
    };
    for (const Case& c : cases) {
        StoreLanguage(platform::dword_value(c.stored));
        const auto app = Start(1036);
        EXPECT_EQ(GetLanguageSettings().language, c.language) << c.stored;
    }
}

TEST_F(Startup, StoredLanguageOfAnotherTypeOrSizeIsIgnored)
{
    StoreLanguage(platform::string_value(L"2"));
    Start(1036);
    EXPECT_EQ(GetLanguageSettings().language, 0);
    platform::registry_value wide {platform::reg_dword, std::vector<std::byte>(8, std::byte {2})};
    StoreLanguage(wide);
    Start(1036);
    EXPECT_EQ(GetLanguageSettings().language, 0);
}

TEST_F(Startup, StartMenuFallsBackToTheUsersPrograms)
{
    folders_.commonPrograms = false;
    const auto app = Start(1033);
    EXPECT_EQ(app->m_strStartMenuFolder, std::wstring(kUserPrograms) + L"\\Arvell & Divizere\\Korvaline 6");
}

TEST_F(Startup, AFolderTheMachineCannotNameLeavesItsDefaultEmpty)
{
    folders_.programFiles = false;
    folders_.commonPrograms = false;
    const auto app = Start(1033);
    EXPECT_TRUE(app->m_strInstallFolder.empty());
    EXPECT_EQ(app->m_strStartMenuFolder, std::wstring(kUserPrograms) + L"\\Arvell & Divizere\\Korvaline 6");
}

TEST_F(Startup, AnOrdinaryUserIsRefusedWithMessage126)
{
    rights_.administrator = false;
    const auto app = Start(1033);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"You should have Administrator Rights in order to proceed to Installation.");
    EXPECT_EQ(boxes_[0].type, kMbOk | kMbIconWarning);
    EXPECT_TRUE(app->m_strInstallFolder.empty());  // ended before the defaults
    EXPECT_EQ(app->m_nUpdateState, FreshInstall);
}

TEST_F(Startup, FoldersAlreadyKnownAreKept)
{
    av::locale::set_stand_in_user_locale(1033);
    CInstallApp app(ApplicationId(), machine_);
    app.m_strInstallFolder = L"D:\\Tools\\Korvane";
    app.m_strStartMenuFolder = L"D:\\Menu";
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_strInstallFolder, L"D:\\Tools\\Korvane");
    EXPECT_EQ(app.m_strStartMenuFolder, L"D:\\Menu");
}

TEST_F(Startup, RunningProductKeepsAskingUntilCancel)
{
    auto product = std::make_unique<RunningInstanceCounter>(RunningCounterName(ApplicationId()));
    answers_ = {kIdRetry, kIdRetry, kIdCancel};
    const auto app = Start(1033);
    ASSERT_EQ(boxes_.size(), 3u);
    for (const Box& box : boxes_) {
        EXPECT_EQ(box.text, L"You should close 'Korvaline' before continuing Installation.");
        EXPECT_EQ(box.type, kMbRetryCancel | kMbIconWarning);
    }
    EXPECT_TRUE(app->m_strInstallFolder.empty());  // ended before the defaults
}

TEST_F(Startup, RetryPassesOnceTheProductHasEnded)
{
    auto product = std::make_unique<RunningInstanceCounter>(RunningCounterName(ApplicationId()));
    answers_ = {kIdRetry, kIdRetry};
    onBox_ = [&product] { product.reset(); };
    const auto app = Start(1036);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, L"Vous devez fermer 'Korvane' avant de poursuivre l'installation.");
    EXPECT_FALSE(app->m_strInstallFolder.empty());
}

// Boxes as the support library shows them (text, caption), recorded at the
// system box.
class SystemBoxes {
public:
    SystemBoxes()
    {
        av::details::set_message_box_function(
            [this](av::window_handle, const wchar_t* text, const wchar_t* caption, std::uint32_t) {
                boxes.push_back({text, caption != nullptr ? std::optional<std::wstring>(caption) : std::nullopt});
                return answer;
            });
    }
    ~SystemBoxes() { av::details::set_message_box_function({}); }
    SystemBoxes(const SystemBoxes&) = delete;
    SystemBoxes& operator=(const SystemBoxes&) = delete;

    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> boxes;
    int answer = kIdCancel;
};

TEST_F(Startup, BoxesCarryTheApplicationTitle)
{
    SetMessageBoxFunction({});  // through the support library's box
    SystemBoxes system;
    RunningInstanceCounter product(RunningCounterName(ApplicationId()));
    const auto app = Start(1033);
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].first, L"You should close 'Korvaline' before continuing Installation.");
    EXPECT_EQ(system.boxes[0].second, L"Installer \u2013 Korvaline 6.03g");
}

TEST_F(Startup, SecondInstallerEndsBeforeAnythingElse)
{
    NamedMutex first(InstallerMutexName(ApplicationId()));
    ASSERT_TRUE(first.TryLock());
    SystemBoxes system;
    const auto app = Start(1033);
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].first, av::system_message(170));
    // The error box of the error model: the installer's own caption, not the
    // system's default one.
    ASSERT_TRUE(system.boxes[0].second.has_value());
    EXPECT_FALSE(system.boxes[0].second->empty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(app->m_installerMutex.IsOwned());
    EXPECT_EQ(app->m_pszAppName, nullptr);
    EXPECT_TRUE(app->m_strInstallFolder.empty());
}

// The help of the command line, read from the executable's own tables.
std::wstring HelpText(int block)
{
    return test::InstallerStrings().at(block * 1000 + 131);
}

TEST_F(Startup, HelpBoxInTheChosenLanguageEndsWithZero)
{
    struct Case {
        std::uint32_t lcid;
        const wchar_t* line;
        int block;  // of the text shown
    } cases[] = {
        {1036, L"/?", 1},  // a French user: French
        {1033, L"/HELP", 2},  // English
        {1036, L"/? /LANG=1", 2},  // the language the line asks for
        {1031, L"/help", 2},  // German has no help of its own: English
    };
    for (const Case& c : cases) {
        boxes_.clear();
        const auto app = Start(c.lcid, c.line);
        ASSERT_EQ(boxes_.size(), 1u) << testing::PrintToString(std::wstring(c.line));
        EXPECT_EQ(boxes_[0].text, HelpText(c.block));
        EXPECT_EQ(boxes_[0].type, kMbOk | kMbIconInformation);
        EXPECT_EQ(app->m_nExitCode, 0);
        // Nothing else of the start-up ran.
        EXPECT_FALSE(app->m_installerMutex.IsOwned());
        EXPECT_TRUE(app->m_strInstallFolder.empty());
    }
}

TEST_F(Startup, AWrongSwitchIsNamedBeforeTheHelpAndEndsWith1639)
{
    struct Case {
        std::uint32_t lcid;
        const wchar_t* line;
        std::wstring first;
        int block;
    } cases[] = {
        {1033, L"/BOGUS", L"Unknown switch: /BOGUS", 2},
        {1036, L"/BOGUS", L"Option inconnue\u00A0: /BOGUS", 1},
        {1033, L"/DIR=Korvane", L"Invalid switch: /DIR=Korvane", 2},
        {1033, L"/LANG=0 /DIR=..\\Korvane", L"Option incorrecte\u00A0: /DIR=..\\Korvane", 1},
    };
    for (const Case& c : cases) {
        boxes_.clear();
        const auto app = Start(c.lcid, c.line);
        ASSERT_EQ(boxes_.size(), 1u) << testing::PrintToString(std::wstring(c.line));
        EXPECT_EQ(boxes_[0].text, c.first + L"\r\n\r\n" + HelpText(c.block));
        EXPECT_EQ(boxes_[0].type, kMbOk | kMbIconError);
        EXPECT_EQ(app->m_nExitCode, 1639);
        EXPECT_FALSE(app->m_installerMutex.IsOwned());
        EXPECT_TRUE(app->m_strInstallFolder.empty());
    }
}

TEST_F(Startup, VerySilentReportsAWrongSwitchOnlyByItsExitCode)
{
    SetMessageBoxFunction({});  // through the support library's box
    SystemBoxes system;
    const auto app = Start(1033, L"/VERYSILENT /BOGUS");
    EXPECT_TRUE(system.boxes.empty());
    EXPECT_EQ(app->m_nExitCode, 1639);
    const auto help = Start(1033, L"/S /?");
    EXPECT_TRUE(system.boxes.empty());
    EXPECT_EQ(help->m_nExitCode, 0);
}

TEST_F(Startup, AQuestionThatCannotBeShownEndsLikeCancel)
{
    auto product = std::make_unique<RunningInstanceCounter>(RunningCounterName(ApplicationId()));
    answers_ = {0};  // MessageBoxW's answer when it could not show the box
    const auto app = Start(1033);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(app->m_strInstallFolder.empty());
}

TEST_F(Startup, SilentTellsARefusalInABoxUnlessBoxesAreSuppressed)
{
    RunningInstanceCounter product(RunningCounterName(ApplicationId()));
    SetMessageBoxFunction({});
    {
        SystemBoxes system;
        const auto app = Start(1033, L"/SILENT");
        ASSERT_EQ(system.boxes.size(), 1u);  // told, not asked: no Retry
        EXPECT_EQ(system.boxes[0].first, L"You should close 'Korvaline' before continuing Installation.");
        EXPECT_EQ(app->m_nExitCode, 2000);
    }
    {
        SystemBoxes system;
        const auto app = Start(1033, L"/SILENT /SUPPRESSMSGBOXES");
        EXPECT_TRUE(system.boxes.empty());
        EXPECT_EQ(app->m_nExitCode, 2000);
    }
    // The answers by default end with the start-up: a later box is shown.
    SystemBoxes after;
    EXPECT_EQ(av::message_box(L"shown", av::mb_ok), kIdCancel);
    ASSERT_EQ(after.boxes.size(), 1u);
}

// A display that fails the moment the run first touches it.
class ThrowingDisplay : public InstallDisplay {
public:
    void SetStatus(const std::wstring& text) override { status = text; }
    void SetStatusPath(const std::wstring& path) override { status = path; }
    void AppendLogLine(const std::wstring& text, bool) override { log += text; }
    void ShowProgress(bool) override { }
    void SetProgress(unsigned long long, unsigned long long) override { }
    void PumpMessages() override { }
    std::wstring& MainProgramPath() override { throw std::system_error(5, std::system_category()); }
    std::wstring& UninstallerPath() override { return uninstaller; }

    std::wstring status;
    std::wstring log;
    std::wstring uninstaller;
};

TEST_F(Startup, ARunInterruptedByAnExceptionIsRolledBackAndTold)
{
    av::test::scratch_folder scratch;
    const std::wstring file = scratch / L"Korvane.exe";
    ASSERT_FALSE(platform::write_whole_file(platform::system_file_system(), file, "the old program"));
    SystemBoxes system;
    CInstallApp app(ApplicationId());
    SetLanguage(1);
    // What the run did before it was interrupted: a file replaced, its
    // backup taken by the recorder.
    ASSERT_TRUE(app.m_uninstallLog.RecordFile(file, 1, false));
    const std::wstring backup = app.m_uninstallLog.entries.back().backupPath;
    ASSERT_FALSE(backup.empty());
    ASSERT_FALSE(platform::write_whole_file(platform::system_file_system(), file, "the new program"));
    app.m_uninstallLog.Complete(true);

    // The run as the wizard's Install button reaches it.
    ThrowingDisplay display;
    wizard::WizardApp& wizardView = app;
    EXPECT_FALSE(wizardView.RunInstallation(display));

    std::string content;
    EXPECT_FALSE(platform::read_whole_file(platform::system_file_system(), file, content));
    EXPECT_EQ(content, "the old program");
    std::uint32_t attributes = 0;
    EXPECT_TRUE(platform::system_file_system().get_attributes(backup, attributes)) << "the backup is left behind";
    EXPECT_TRUE(app.m_uninstallLog.entries.empty());
    EXPECT_EQ(display.status, L"Installation failed (Error Code 1:00000005).");
    EXPECT_EQ(display.log, L"Failed\r\n");
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].first, av::system_message(5));
}


// --- An installation stopped dead, found at the start ----------------------

// A run folder of elevated state holding the journal of a run stopped while
// it wrote its first file: the file (cut short) and its folder exist, and so
// does the run's temporary folder inside the run folder.
class InterruptedRun {
public:
    explicit InterruptedRun(const std::wstring& root)
        : machine(root)
    {
        platform::file_system& fs = platform::system_file_system();
        EXPECT_FALSE(JournalPlace(machine.folders, places));
        EXPECT_FALSE(platform::create_folder_tree(fs, places.run_folder));
        temporary = av::test::join(places.run_folder, L"arvell_{5d1c0e3a-8f4b-4a21-9c6e-2b7d3f8a1e90}");
        folder = av::test::join(machine.folder(platform::csidl::program_files), L"Korvaline 6");
        file = av::test::join(folder, L"Korvane.exe");
        RunJournal journal(fs);
        EXPECT_FALSE(journal.Create(places.journal));
        EXPECT_FALSE(journal.Write(JournalRecord(JournalKind::begin)
                                       .Number(1)
                                       .Text(L"Korvaline 6.03g")
                                       .Text(L"Korvane 6")
                                       .Text(temporary)));
        EXPECT_FALSE(journal.Write(
            JournalRecord(JournalKind::files).Number(1).Text(file).Number(0).Number(0).Number(1).Text(folder)));
        journal.Close();
        EXPECT_FALSE(fs.create_folder(temporary));
        EXPECT_FALSE(fs.create_folder(folder));
        EXPECT_FALSE(platform::write_whole_file(fs, file, "half a progr"));
    }

    av::test::run_machine machine;
    platform::elevated_places places;
    std::wstring temporary, folder, file;
};

bool Exists(const std::wstring& path)
{
    std::uint32_t attributes = 0;
    return !platform::system_file_system().get_attributes(path, attributes);
}

TEST_F(Startup, AnInterruptedInstallationIsUndoneBeforeTheWizardAndABoxSaysSo)
{
    av::test::scratch_folder scratch;
    InterruptedRun interrupted(scratch.path());
    av::locale::set_stand_in_user_locale(1033);
    CInstallApp app(ApplicationId(), interrupted.machine.machine);
    EXPECT_FALSE(app.InitInstance());

    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0].text, L"An interrupted installation of 'Korvaline 6.03g' was found and undone.");
    EXPECT_EQ(boxes_[0].type & 0xF0, kMbIconInformation);
    EXPECT_FALSE(Exists(interrupted.file));
    EXPECT_FALSE(Exists(interrupted.folder));
    EXPECT_FALSE(Exists(interrupted.temporary));
    EXPECT_FALSE(Exists(interrupted.places.journal));
    EXPECT_FALSE(Exists(interrupted.places.root));
}

TEST_F(Startup, UnattendedARecoveryThatCannotFinishKeepsTheJournalAndEndsWith2002)
{
    av::test::scratch_folder scratch;
    InterruptedRun interrupted(scratch.path());
    // Something in the temporary folder that cannot be deleted as a file.
    ASSERT_FALSE(platform::system_file_system().create_folder(av::test::join(interrupted.temporary, L"stuck")));
    const std::wstring logFile = scratch / L"install.log";
    av::locale::set_stand_in_user_locale(1033);
    {
        CInstallApp app(ApplicationId(), interrupted.machine.machine);
        app.m_strCommandLine = L"/VERYSILENT /LOG=\"" + logFile + L"\"";
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.m_nExitCode, 2002);
        EXPECT_NE(app.m_nExitCode % 256, 0);
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(Exists(interrupted.places.journal));
    EXPECT_FALSE(Exists(interrupted.file));  // the steps that could be done are done
    std::ifstream in(std::filesystem::path(logFile), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("An interrupted installation of 'Korvaline 6.03g' could not be undone or completed"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Result: 2002"), std::string::npos) << log;

    // Once the obstacle is gone, the next start finishes the recovery; the
    // unattended run then goes on, its log file opening with the line.
    ASSERT_FALSE(platform::system_file_system().remove_folder(av::test::join(interrupted.temporary, L"stuck")));
    CInstallApp next(ApplicationId(), interrupted.machine.machine);
    next.m_strCommandLine = L"/VERYSILENT /LOG=\"" + logFile + L"\"";
    EXPECT_FALSE(next.InitInstance());
    EXPECT_FALSE(Exists(interrupted.places.journal));
    EXPECT_FALSE(Exists(interrupted.temporary));
    std::ifstream again(std::filesystem::path(logFile), std::ios::binary);
    const std::string second((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(second.rfind("An interrupted installation of 'Korvaline 6.03g' was found and undone.", 0), 0u)
        << second;
}

// An installed main program named "Korvane" in its version block, of
// `version`, at the path the product path value gives.
void InstallProgram(platform::memory_registry& registry, const std::wstring& file, std::uint64_t version,
    const std::wstring& productVersion)
{
    av_test::version_block block;
    block.fixed = av_test::fixed_info {version, version, 0x3F, 0};
    block.translations = {{0x0409, 1200}};
    block.tables = {{L"040904b0",
        {av_test::string_node(L"ProductName", L"Korvane"), av_test::string_node(L"ProductVersion", productVersion)}}};
    const av_test::bytes image = av_test::image_with_version(block.build());
    ASSERT_FALSE(platform::write_whole_file(
        platform::system_file_system(), file, std::string(reinterpret_cast<const char*>(image.data()), image.size())));
    std::unique_ptr<platform::registry_key> key;
    bool created = false;
    ASSERT_FALSE(registry.local_machine()->create_subkey(
        L"Software\\Arvell & Divizere", platform::key_access::all, key, created));
    ASSERT_FALSE(key->set_value(L"Korvane 6 Path", platform::string_value(file)));
}

// The Start page names both versions in the language the user picks in its
// list, whichever language the installer started in; the installed
// version's name comes from its own block and changes with the language.
TEST_F(Startup, ALanguageChangeRenamesBothVersionsOnTheStartPage)
{
    av::test::scratch_folder scratch;
    const std::wstring program = scratch / L"Korvane.exe";
    struct Case {
        std::uint32_t lcid;  // the user's, which the installer starts in
        int picked;  // the language chosen in the Start page's list
        std::uint64_t installed;
        std::wstring info;  // the Start page's information text afterwards
    } cases[] = {
        {1033, 0, 0x0006000300060009ull, L"Mise \u00e0 jour de 'Korvane 6.03f' vers 'Korvane 6.03g'."},
        {1036, 1, 0x0006000300060009ull, L"Update from 'Korvaline 6.03f' to 'Korvaline 6.03g'."},
        {1036, 11, 0x0006000300060009ull, L"Aggiornamento da 'Korvaline 6.03f' a 'Korvaline 6.03g'."},
        {1033, 0, 0x0006000400000000ull,
            L"Installation de 'Korvane 6.03g'.\r\nUne version plus r\u00e9cente (Korvane 6.03f) est d\u00e9j\u00e0 "
            L"install\u00e9e."},
        {1036, 1, 0x0006000400000000ull,
            L"'Korvaline 6.03g' Installation.\r\nA more recent Version (Korvaline 6.03f) is already installed."},
    };
    for (const Case& c : cases) {
        InstallProgram(registry_, program, c.installed, L"6.03f");
        const auto app = Start(c.lcid);
        ASSERT_EQ(app->m_nUpdateState, c.installed > kProductVersion ? NewerInstalled : Upgrade);
        wizard::WizardApp& wizardView = *app;
        wizardView.LanguageSelected(c.picked);
        ASSERT_EQ(GetLanguageSettings().language, c.picked);
        const wizard::ControlTexts texts =
            wizard::StartPageTexts(wizardView.UpdateState(), wizardView.ProductLabel(false), wizardView.PreviousVersion());
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), (std::pair<int, std::wstring> {1016, c.info})) << c.lcid << " to " << c.picked;
    }
}

// Unattended, the language is chosen before the installed version is
// named: the log names it in the language of the run, as the refusal does.
TEST_F(Startup, TheUnattendedLogNamesTheNewerVersionInTheLanguageOfTheRun)
{
    av::test::scratch_folder scratch;
    const std::wstring program = scratch / L"Korvane.exe";
    const std::wstring logFile = scratch / L"run.log";
    InstallProgram(registry_, program, 0x0006000400000000ull, L"6.04");
    struct Case {
        std::uint32_t lcid;
        const wchar_t* language;
        std::string line;
    } cases[] = {
        {1036, L"1", "A more recent Version (Korvaline 6.04) is already installed."},
        {1033, L"0", "Une version plus r\xC3\xA9" "cente (Korvane 6.04) est d\xC3\xA9j\xC3\xA0 install\xC3\xA9" "e."},
    };
    for (const Case& c : cases) {
        const auto app = Start(c.lcid, L"/VERYSILENT /LANG=" + std::wstring(c.language) + L" /LOG=\"" + logFile + L"\"");
        EXPECT_EQ(app->m_nExitCode, 1638);
        std::string log;
        ASSERT_FALSE(platform::read_whole_file(platform::system_file_system(), logFile, log));
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        ASSERT_FALSE(platform::system_file_system().delete_file(logFile));
    }
}

}  // namespace
