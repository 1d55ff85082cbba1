// The wizard's texts: the Start page in every situation, the About entry,
// the Install page's option summary, the dash rule and the progress rule.
#include "wizard/page_texts.h"

#include "support/product.h"

#include <gtest/gtest.h>

#include "install/later_steps.h"
#include "tests/lang/message_table.h"
#include "tests/wizard/english_messages.h"
#include "wizard/navigation.h"

namespace {

using namespace wizard;

// Members are built in declaration order, so the message table exists before the language is
// chosen. Tests reach and edit the table through messages.table().
class Texts : public ::testing::Test {
protected:
    test::ScopedMessageTable messages {test::WizardMessages()};
    test::ScopedLanguage english {1};
};

// Returns the text of the first pair whose control matches id. A missing id records a non-fatal
// gtest failure and returns an empty string, so the caller's comparison also fails but the test
// goes on.
std::wstring TextOf(const ControlTexts& texts, int id)
{
    for (const auto& [control, text] : texts) {
        if (control == id)
            return text;
    }
    ADD_FAILURE() << "no text for control " << id;
    return {};
}

// Runs every update state against the same two labels. The status line names buttons by their own
// message texts ('Next', 'Cancel'), so it follows the language too.
TEST_F(Texts, StartPageSituations)
{
    struct Case {
        int state;
        std::wstring info;
        std::wstring status;
    };
    // SameVersion and NewerInstalled build the info text from two messages joined by \r\n. Upgrade
    // shows the previous label first even though StartPageTexts takes the new label first.
    const Case cases[] = {
        {FreshInstall, L"'Korvaline 6.03g' Installation.", L"Click on 'Next' to continue."},
        {SameVersion, L"'Korvaline 6.03g' is already installed.\r\nDo you confirm Reinstallation ?",
            L"Click on 'Next' to continue or on 'Cancel' to exit Installation."},
        {Upgrade, L"Update from 'Korvaline 6.02' to 'Korvaline 6.03g'.", L"Click on 'Next' to continue."},
        {NewerInstalled,
            L"'Korvaline 6.03g' Installation.\r\nA more recent Version (Korvaline 6.02) is already installed.",
            L"Click on 'Cancel' to exit Installation."},
    };
    for (const Case& c : cases) {
        const ControlTexts t = StartPageTexts(c.state, L"Korvaline 6.03g", L"Korvaline 6.02");
        // Streaming c.state labels a failure with the case that produced it.
        EXPECT_EQ(TextOf(t, 1016), c.info) << c.state;
        EXPECT_EQ(TextOf(t, 1003), c.status) << c.state;
        // The legal line and the language prompt stay the same in every state.
        EXPECT_EQ(TextOf(t, 1020), L"'Korvaline 6.03g' is protected by law.");
        EXPECT_EQ(TextOf(t, 1022), L"Select Installation Langage");
    }
}

TEST_F(Texts, FrenchStartPage)
{
    // The nested language 0 switches lookups to the 1000 block for the rest of this test. An empty
    // previous version is enough, because FreshInstall's texts never show it.
    test::ScopedLanguage french {0};
    const ControlTexts t = StartPageTexts(FreshInstall, L"Korvane 6.03g", L"");
    EXPECT_EQ(TextOf(t, 1016), L"Installation de 'Korvane 6.03g'.");
    EXPECT_EQ(TextOf(t, 1003), L"Cliquez sur 'Suivant' pour continuer.");
}

TEST_F(Texts, OtherPages)
{
    EXPECT_EQ(TextOf(ModePageTexts(), 1018), L"Quick Installation (Recommended)");
    EXPECT_EQ(TextOf(FolderPageTexts(L"Korvaline"), 1009), L"Select 'Korvaline' Installation Folder.");
    EXPECT_EQ(TextOf(ShortcutPageTexts(), 1010), L"Create a Shortcut on the Desktop.");
    EXPECT_EQ(TextOf(InstallPageTexts(), 1003), L"Click on 'Install' to start Installation.");
    EXPECT_EQ(TextOf(EndPageTexts(), 1003), L"Click on 'Exit' to exit Installation.");
    // The End page leaves control 1016 empty. Its result comes from EndPageResultText, where 0
    // failed steps gives the plain completion message.
    EXPECT_EQ(TextOf(EndPageTexts(), 1016), L"");
    EXPECT_EQ(EndPageResultText(0), L"Installation is complete.");
}

// Past the product path value the installation stands; the End page names
// the later steps that failed, the uninstall log first.
TEST_F(Texts, EndPageNamesTheLaterStepsThatFailed)
{
    // failed is a bitmask of step flags. The output lists the names in a fixed order, joined by ",
    // ", whatever order the bits are combined in. For example, kRegistryStep |
    // kRegistrationRunStep prints the registration before the registry data.
    struct Case {
        unsigned failed;
        const wchar_t* english;
    } const cases[] = {
        {kShortcutsStep, L"Installation is complete, but these steps failed: the shortcuts."},
        {kUninstallLogStep, L"Installation is complete, but these steps failed: the uninstall log."},
        {kRegistryStep | kRegistrationRunStep,
            L"Installation is complete, but these steps failed: the product's registration, the registry data."},
        {kShortcutsStep | kRegistryStep | kRegistrationRunStep | kUninstallLogStep,
            L"Installation is complete, but these steps failed: the uninstall log, the product's registration, the "
            L"registry data, the shortcuts."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndPageResultText(c.failed), c.english) << c.failed;
    test::ScopedLanguage french {0};
    EXPECT_EQ(EndPageResultText(kUninstallLogStep),
        L"L'installation est termin\u00E9e, mais ces \u00E9tapes ont \u00E9chou\u00E9\u00A0: le journal de "
        L"d\u00E9sinstallation.");
}

TEST_F(Texts, AboutEntryByReadingOrder)
{
    // The flag selects reading order. false puts the & accelerator first and the ellipsis last;
    // true puts the ellipsis first and adds no accelerator.
    EXPECT_EQ(AboutMenuText(L"Installer", false), L"&About 'Installer'...");
    EXPECT_EQ(AboutMenuText(L"Installer", true), L"...About 'Installer'");
    EXPECT_EQ(AboutCaption(L"Installer", L"About '%1'"), L"About 'Installer'");
    // With English message 3 blanked, the menu entry comes out empty rather than falling back.
    // AboutCaption only formats whatever template it is handed.
    messages.table()[2003] = L"";
    EXPECT_EQ(AboutMenuText(L"Installer", false), L"");
    EXPECT_EQ(AboutCaption(L"Installer", L"Template '%1'"), L"Template 'Installer'");
}

TEST_F(Texts, AboutBoxPublisherLinesComeFromTheProductsIdentity)
{
    // ControlTexts is compared whole, so the count and order of the five entries (1021 to 1025)
    // matter. The first entry joins the maker name and postal address with \n.
    const ControlTexts expected = {{1021, std::wstring(kMakerName) + L"\n" + kPublisherPostalAddress},
        {1022, std::wstring(L"Tel. ") + kPublisherTelephone}, {1023, std::wstring(L"Fax ") + kPublisherFax},
        {1024, kPublisherEmail}, {1025, kPublisherWebSite}};
    EXPECT_EQ(AboutContactTexts(), expected);
}

// Both folders contain spaces, so the summary wraps them in double quotes. The heading pair
// carries true, which marks it for the dash rule.
TEST_F(Texts, SummaryForTheDefaultFolders)
{
    SummaryOptions o;
    o.productLabel = L"Korvaline 6.03g";
    o.installFolder = L"C:\\Program Files\\Arvell & Divizere\\Korvaline 6";
    o.startMenuFolder = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Arvell & Divizere\\Korvaline 6";
    o.startMenuShortcut = true;
    o.desktopShortcut = true;
    const std::vector<LogLine> expected = {
        {L"'Korvaline 6.03g' Installation.\r\n", false},
        {L"Installation Options", true},
        {L"Installation Folder: \"C:\\Program Files\\Arvell & Divizere\\Korvaline 6\".\r\n", false},
        {L"Creating a Shortcut in the Start Menu (Folder \"C:\\ProgramData\\Microsoft\\Windows\\Start "
         L"Menu\\Programs\\Arvell & Divizere\\Korvaline 6\").\r\n",
            false},
        {L"Creating a Shortcut on the Desktop.\r\n", false},
    };
    EXPECT_EQ(OptionSummary(o), expected);
}

// Folders without spaces stay unquoted. With both shortcut flags left false, neither shortcut line
// appears, and the start-menu folder is never shown.
TEST_F(Texts, SummaryWithoutShortcutsOrSpaces)
{
    SummaryOptions o;
    o.productLabel = L"Korvaline 6.03g";
    o.installFolder = L"D:\\Apps\\Korvaline";
    o.startMenuFolder = L"C:\\Start Menu";
    const std::vector<LogLine> expected = {
        {L"'Korvaline 6.03g' Installation.\r\n", false},
        {L"Installation Options", true},
        {L"Installation Folder: D:\\Apps\\Korvaline.\r\n", false},
    };
    EXPECT_EQ(OptionSummary(o), expected);
}

// A font where every character is 3 pixels wide and a dash 2.
int Measure(const std::wstring& text)
{
    // Sums a fixed width per character, which makes each dash count easy to check by hand.
    int width = 0;
    for (wchar_t c : text)
        width += c == L'-' ? 2 : 3;
    return width;
}

TEST(ComposeLogLine, DashRule)
{
    // " abc " is 15 pixels: (40 - 15) / 2 = 12 dashes, 6 before and 6 after.
    EXPECT_EQ(ComposeLogLine(L"abc", true, 40, Measure), L"------ abc ------\r\n");
    // 13 dashes: the odd one goes after the text.
    EXPECT_EQ(ComposeLogLine(L"abc", true, 41, Measure), L"------ abc -------\r\n");
    // 43 - 15 = 28 pixels, which is 14 dashes split evenly, 7 before and 7 after.
    EXPECT_EQ(ComposeLogLine(L"abc", true, 43, Measure), L"------- abc -------\r\n");
    // An empty plain line becomes a bare rule with no spaces. At 11 pixels, 5 dashes fill 10, and
    // a sixth would overflow.
    EXPECT_EQ(ComposeLogLine(L"", false, 11, Measure), L"-----\r\n");
    // An empty heading also gets no surrounding spaces: 10 pixels hold exactly 5 dashes.
    EXPECT_EQ(ComposeLogLine(L"", true, 10, Measure), L"-----\r\n");
    // Too narrow: the text alone between its spaces.
    EXPECT_EQ(ComposeLogLine(L"abc", true, 16, Measure), L" abc \r\n");
    // 5 pixels is narrower than the text's own 15, and the padded text still comes back whole.
    EXPECT_EQ(ComposeLogLine(L"abc", true, 5, Measure), L" abc \r\n");
    // With a negative width and no text, only the line end remains.
    EXPECT_EQ(ComposeLogLine(L"", false, -4, Measure), L"\r\n");
    // Plain lines pass unchanged.
    EXPECT_EQ(ComposeLogLine(L"Copying\r\n", false, 40, Measure), L"Copying\r\n");
    // A font that measures nothing cannot divide.
    EXPECT_EQ(ComposeLogLine(L"x", true, 40, [](const std::wstring&) { return 0; }), L" x \r\n");
}

// The position is done/total as a percentage rounded half up, but held at 99 until done reaches
// total.
TEST(ProgressPosition, Rule)
{
    struct Case {
        std::uint64_t done, total;
        int position;
    };
    // 5/1000 is 0.5%, which rounds up to 1. 4/1000 is 0.4%, which rounds to 0. 2/3 is 66.7%,
    // giving 67. 995/1000 would round to 100 but is held at 99. A zero total or done above total
    // gives 100. The last case, 2^48 - 1 over 2^48, stays at 99 without overflowing.
    const Case cases[] = {
        {999'999, 1'000'000, 99},
        {1'000'000, 1'000'000, 100},
        {5, 1'000, 1},
        {4, 1'000, 0},
        {0, 1'000, 0},
        {995, 1'000, 99},
        {994, 1'000, 99},
        {1, 3, 33},
        {2, 3, 67},
        {0, 0, 100},
        {7, 5, 100},
        {0xFFFF'FFFF'FFFFull, 0x1'0000'0000'0000ull, 100 - 1},
    };
    // The failure message shows the pair that produced the wrong position.
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPosition(c.done, c.total), c.position) << c.done << "/" << c.total;
    }
}

}  // namespace
