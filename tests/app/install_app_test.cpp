// The product identity and the small functions of the application object, in
// both builds: names and title by language, the temporary folder name, the
// update state.
#include "app/install_app.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "platform/elevated_state.h"
#include "platform/win_error.h"
#include "tests/lang/message_table.h"

namespace {

const std::wstring kTestAppId = L"AvAppTest";

// Message table for these tests only, keyed block * 1000 + offset: offset 0 is the title in blocks
// 1, 2, 3 and 6, and 129 is the notice shown when a language has no texts. Block 3's title is "#",
// which is why language 2 falls back to the English title.
std::map<int, std::wstring> TitleMessages()
{
    return {{1000, L"Installeur"}, {2000, L"Installer"}, {6000, L"Programma di installazione"}, {3000, L"#"},
        {1129, L"'%1' fr"}, {2129, L"'%1' will be installed in English."}};
}

class AppTest : public testing::Test {
protected:
    // Language and message box hook are process-wide, so each test resets them here; otherwise a
    // language chosen by one test would change the names the next one expects.
    void TearDown() override
    {
        SetLanguage(0);
        SetMessageBoxFunction({});
    }
    // Declared before app_, so the table is in place before the application object is built and is
    // removed only after it is destroyed.
    test::ScopedMessageTable messages_ {TitleMessages()};
    CInstallApp app_ {kTestAppId};
};

// Language 0 gives the product name Korvane; the folder name keeps only the major version, and the
// title with the product appends an en dash and the full label.
TEST_F(AppTest, FrenchNames)
{
    SetLanguage(0);
    EXPECT_EQ(app_.GetProductLabel(false), L"Korvane 6.03g");
    EXPECT_EQ(app_.GetProductLabel(true), L"Korvane");
    EXPECT_EQ(app_.GetProductFolderName(), L"Korvane 6");
    EXPECT_EQ(app_.GetApplicationTitle(false), L"Installeur");
    EXPECT_EQ(app_.GetApplicationTitle(true), L"Installeur \u2013 Korvane 6.03g");
}

// Each listed non-French index reads Korvaline. The title comes from that language's own message
// 0: index 1 reads block 2 and index 11 reads block 6.
TEST_F(AppTest, OtherLanguagesReadKorvaline)
{
    for (int index : {1, 2, 5, 11, 19}) {
        SetLanguage(index);
        EXPECT_EQ(app_.GetProductLabel(false), L"Korvaline 6.03g") << index;
        EXPECT_EQ(app_.GetProductLabel(true), L"Korvaline") << index;
        EXPECT_EQ(app_.GetProductFolderName(), L"Korvaline 6") << index;
    }
    SetLanguage(1);
    EXPECT_EQ(app_.GetApplicationTitle(true), L"Installer \u2013 Korvaline 6.03g");
    SetLanguage(11);
    EXPECT_EQ(app_.GetApplicationTitle(true), L"Programma di installazione \u2013 Korvaline 6.03g");
    SetLanguage(2);  // German message 0 untranslated here: English
    EXPECT_EQ(app_.GetApplicationTitle(false), L"Installer");
}

// A freshly built object holds no choices and owns no mutex, though the mutex is already valid;
// building it also makes it the object that AfxGetApp and GetInstallApp return.
TEST_F(AppTest, InitialState)
{
    EXPECT_EQ(app_.m_nUpdateState, FreshInstall);
    EXPECT_TRUE(app_.m_strPreviousVersion.empty());
    EXPECT_TRUE(app_.m_installerMutex.IsValid());
    EXPECT_FALSE(app_.m_installerMutex.IsOwned());
    EXPECT_TRUE(app_.m_strInstallFolder.empty());
    EXPECT_TRUE(app_.m_strStartMenuFolder.empty());
    EXPECT_TRUE(app_.m_strTempFolder.empty());
    EXPECT_FALSE(app_.m_bStartMenuShortcut);
    EXPECT_FALSE(app_.m_bDesktopShortcut);
    EXPECT_FALSE(app_.m_bAdvancedMode);
    EXPECT_TRUE(app_.m_uninstallLog.entries.empty());
    EXPECT_FALSE(app_.m_bInstallationDone);
    EXPECT_EQ(app_.m_nPreviousVersion, 0u);
    EXPECT_EQ(app_.m_pszAppName, nullptr);
    EXPECT_EQ(AfxGetApp(), &app_);
    EXPECT_EQ(GetInstallApp(), &app_);
}

// Only NewerInstalled and Upgrade write the previous version through the pointer; for FreshInstall
// and SameVersion the caller's string must still read "untouched". The call without an argument
// returns the same state.
TEST_F(AppTest, UpdateStateCopiesThePreviousVersionOnlyWhenItMatters)
{
    app_.m_strPreviousVersion = L"Korvaline 6.03f";
    struct Case {
        int state;
        bool copied;
    } cases[] = {{NewerInstalled, true}, {FreshInstall, false}, {SameVersion, false}, {Upgrade, true}};
    for (const Case& c : cases) {
        app_.m_nUpdateState = c.state;
        std::wstring previous = L"untouched";
        EXPECT_EQ(app_.GetUpdateState(&previous), c.state);
        EXPECT_EQ(previous, c.copied ? L"Korvaline 6.03f" : L"untouched") << c.state;
        EXPECT_EQ(app_.GetUpdateState(), c.state);
    }
}

// A machine whose Windows folder is `windows`, or whose lookup of it fails
// with `error`; the user's temporary folder is "C:\Temp\", which the run's
// temporary folder must never be below.
class FixedWindows final : public av::platform::known_folders {
public:
    FixedWindows(std::wstring windows, int error)
        : windows_(std::move(windows))
        , error_(error)
    {
    }
    // A non-zero error_ fails every lookup with that code; otherwise only the Windows folder is
    // answered.
    std::error_code folder(int csidl, std::wstring& path) override
    {
        if (error_ != 0)
            return av::win_error::make(error_);
        if (csidl != av::platform::csidl::windows)
            return av::win_error::make(av::win_error::file_not_found);
        path = windows_;
        return {};
    }
    // Always "C:\Temp\", so the test can check that the run's temporary folder does not lie below
    // it.
    std::error_code temp_folder(std::wstring& path) override
    {
        path = L"C:\\Temp\\";
        return {};
    }

private:
    std::wstring windows_;
    int error_;
};

// The Windows folder whose installer run folder, with a separator, is
// `length` characters long.
std::wstring WindowsFolderForRunFolderOf(std::size_t length)
{
    // Measures the run folder built for the four-character Windows folder "C:\W"; subtracting 4
    // leaves suffix, the length appended to any Windows folder. EXPECT_FALSE because a false
    // error_code means success.
    FixedWindows probe(L"C:\\W", 0);
    av::platform::elevated_places places;
    EXPECT_FALSE(av::platform::locate_elevated_state(probe, av::platform::elevated_run::install, places));
    const std::size_t suffix = places.run_folder.size() - 4;
    std::wstring path = L"C:\\";
    // Stops once path, suffix and one separator add up to length, so the run folder plus separator
    // is exactly length characters long.
    while (path.size() + suffix + 1 < length)
        path += L'W';
    return path;
}

TEST_F(AppTest, TempFolderNameUnderTheInstallersRunFolder)
{
    FixedWindows machine(L"C:\\Windows", 0);
    std::wstring error;
    ASSERT_TRUE(app_.MakeTempFolderPath(machine, error));
    EXPECT_TRUE(error.empty());
    // The name is "arvell_" followed by a braced GUID whose version digit is 4 and whose variant
    // digit is 8, 9, a or b.
    const std::wregex form(L"C:\\\\Windows\\\\Arvell & Divizere Setup\\\\Install\\\\arvell_\\{[0-9a-f]{8}-[0-9a-f]{4}-"
                           L"4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}");
    EXPECT_TRUE(std::regex_match(app_.m_strTempFolder, form))
        << std::string(app_.m_strTempFolder.begin(), app_.m_strTempFolder.end());
    av::platform::elevated_places places;
    ASSERT_FALSE(av::platform::locate_elevated_state(machine, av::platform::elevated_run::install, places));
    EXPECT_EQ(app_.m_strTempFolder.substr(0, places.run_folder.size() + 1), places.run_folder + L"\\");
    EXPECT_EQ(app_.m_strTempFolder.find(L"C:\\Temp"), std::wstring::npos);
    const std::wstring first = app_.m_strTempFolder;
    ASSERT_TRUE(app_.MakeTempFolderPath(machine, error));
    // A second call must not reuse the first name.
    EXPECT_NE(app_.m_strTempFolder, first);
}

TEST_F(AppTest, TempPathLimit)
{
    // These lengths straddle the limit: a run folder with separator of up to 246 characters
    // succeeds and one of 247 fails. A path that is made is length + 7 ("arvell_") + 38 (the
    // braced GUID), so 246 gives 291.
    for (std::size_t length : {245u, 246u, 247u, 259u}) {
        const std::wstring windows = WindowsFolderForRunFolderOf(length);
        FixedWindows machine(windows, 0);
        CInstallApp app(kTestAppId);
        std::wstring error;
        const bool made = app.MakeTempFolderPath(machine, error);
        if (length <= 246) {
            EXPECT_TRUE(made) << length;
            EXPECT_EQ(app.m_strTempFolder.substr(0, windows.size()), windows);
            EXPECT_EQ(app.m_strTempFolder.size(), length + 7 + 38);
        } else {
            EXPECT_FALSE(made) << length;
            // The refusal is reported as error code zero next to the lookup's name, and no folder
            // is stored.
            EXPECT_EQ(error, L"00000000 (SHGetFolderPath)");
            EXPECT_TRUE(app.m_strTempFolder.empty());
        }
    }
}

// A failed lookup reports its code as eight hex digits with the lookup's name, and the folder from
// before is kept.
TEST_F(AppTest, FailingWindowsFolderLookupKeepsTheFolder)
{
    app_.m_strTempFolder = L"C:\\Earlier";
    FixedWindows machine(L"", 5);
    std::wstring error;
    EXPECT_FALSE(app_.MakeTempFolderPath(machine, error));
    EXPECT_EQ(error, L"00000005 (SHGetFolderPath)");
    EXPECT_EQ(app_.m_strTempFolder, L"C:\\Earlier");
}

// A language with texts shows no box. The choice is stored, the title becomes that language's, and
// the texts are reloaded once through m_updateTexts.
TEST_F(AppTest, ChoosingALanguageWithTexts)
{
    std::vector<std::wstring> boxes;
    SetMessageBoxFunction([&boxes](const std::wstring& text, std::uint32_t) {
        boxes.push_back(text);
        return kIdOk;
    });
    int reloads = 0;
    app_.m_updateTexts = [&reloads] { ++reloads; };
    app_.OnLanguageSelected(11);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GetLanguageSettings().language, 11);
    EXPECT_STREQ(app_.m_pszAppName, L"Programma di installazione \u2013 Korvaline 6.03g");
    EXPECT_EQ(reloads, 1);
}

// Language 14 has no texts, so English message 129 is shown with %1 replaced by the product label
// without its version. The language then becomes 1, and the title becomes English.
TEST_F(AppTest, ChoosingALanguageWithoutTextsFallsBackToEnglish)
{
    std::vector<std::pair<std::wstring, std::uint32_t>> boxes;
    SetMessageBoxFunction([&boxes](const std::wstring& text, std::uint32_t type) {
        boxes.emplace_back(text, type);
        return kIdOk;
    });
    app_.OnLanguageSelected(14);  // Greek
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, L"'Korvaline' will be installed in English.");
    EXPECT_EQ(boxes[0].second, kMbOk | kMbIconInformation);
    EXPECT_EQ(GetLanguageSettings().language, 1);
    EXPECT_STREQ(app_.m_pszAppName, L"Installer \u2013 Korvaline 6.03g");
}

}  // namespace
