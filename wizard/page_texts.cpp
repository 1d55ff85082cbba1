// The wizard's texts and the Install page's display rules.
#include "wizard/page_texts.h"

#include <cmath>

#include "install/later_steps.h"
#include "lang/languages.h"
#include "lang/messages.h"
#include "support/product.h"
#include "support/win_path.h"
#include "wizard/navigation.h"

namespace wizard {

using winpath::QuoteSpaces;

namespace {

std::wstring ClickNextToContinue()
{
    return Message(msg::ClickToContinue, {Message(msg::Next)});
}

}  // namespace

// Maps each control id to its text. A same-version install offers Next or Cancel, an upgrade names
// both versions, and a newer installed version offers only Cancel. Any other updateState falls to
// the plain installation text with the Next prompt.
ControlTexts StartPageTexts(int updateState, const std::wstring& label, const std::wstring& previous)
{
    std::wstring info;
    std::wstring status;
    switch (updateState) {
    case SameVersion:
        info = Message(msg::AlreadyInstalled, {label}) + L"\r\n" + Message(msg::ConfirmReinstallation);
        status = Message(msg::ClickToContinueOrExit, {Message(msg::Next), Message(msg::Cancel)});
        break;
    case Upgrade:
        info = Message(msg::UpdateFromTo, {previous, label});
        status = ClickNextToContinue();
        break;
    case NewerInstalled:
        info = Message(msg::InstallationOf, {label}) + L"\r\n" + Message(msg::NewerVersionInstalled, {previous});
        status = Message(msg::ClickToExit, {Message(msg::Cancel)});
        break;
    default:
        info = Message(msg::InstallationOf, {label});
        status = ClickNextToContinue();
        break;
    }
    return {{1016, info}, {kIdStatus, status}, {1020, Message(msg::Copyright, {label})},
        {1022, Message(msg::SelectLanguage)}};
}

ControlTexts ModePageTexts()
{
    return {{1021, Message(msg::InstallationMethod)}, {1018, Message(msg::QuickInstallation)},
        {1019, Message(msg::AdvancedInstallation)}, {kIdStatus, ClickNextToContinue()}};
}

ControlTexts FolderPageTexts(const std::wstring& productName)
{
    return {{1008, Message(msg::FolderSelection)}, {1009, Message(msg::SelectInstallationFolder, {productName})},
        {1006, Message(msg::Browse)}, {kIdStatus, ClickNextToContinue()}};
}

ControlTexts ShortcutPageTexts()
{
    return {{1012, Message(msg::StartMenu)}, {1011, Message(msg::StartMenuShortcut)}, {1006, Message(msg::Browse)},
        {1010, Message(msg::DesktopShortcut)}, {kIdStatus, ClickNextToContinue()}};
}

ControlTexts InstallPageTexts()
{
    return {{kIdStatus, Message(msg::ClickToInstall, {Message(msg::Install)})}};
}

ControlTexts EndPageTexts()
{
    // The End page blanks control 1016, so whatever text the Start page set there does not remain.
    return {{1016, L""}, {kIdStatus, Message(msg::ClickToExit, {Message(msg::Exit)})}};
}

ControlTexts AboutContactTexts()
{
    return {{1021, std::wstring(kMakerName) + L"\n" + kPublisherPostalAddress},
        {1022, std::wstring(L"Tel. ") + kPublisherTelephone}, {1023, std::wstring(L"Fax ") + kPublisherFax},
        {1024, kPublisherEmail}, {1025, kPublisherWebSite}};
}

// A non-empty text from IncompleteInstallationText takes precedence; only when it is empty does
// the page report a complete installation.
std::wstring EndPageResultText(unsigned failedLaterSteps)
{
    const std::wstring incomplete = IncompleteInstallationText(failedLaterSteps);
    return incomplete.empty() ? Message(msg::InstallationComplete) : incomplete;
}

std::wstring AboutMenuText(const std::wstring& appTitle, bool rightToLeft)
{
    // An empty About message yields an empty menu text, with no mnemonic or ellipsis added.
    const std::wstring text = Message(msg::About, {appTitle});
    if (text.empty())
        return text;
    // Right-to-left layouts put the ellipsis before the text and get no '&' mnemonic marker.
    return rightToLeft ? L"..." + text : L"&" + text + L"...";
}

std::wstring AboutCaption(const std::wstring& appTitle, const std::wstring& templateCaption)
{
    // When no About message exists, the caller's template caption is formatted instead, so
    // appTitle is filled in either way.
    std::wstring pattern = Message(msg::About);
    if (pattern.empty())
        pattern = templateCaption;
    return FormatMessageString(pattern, {appTitle});
}

// Only the options heading is flagged as a separator; every other line carries its own CR LF. The
// shortcut lines appear only for the choices made.
std::vector<LogLine> OptionSummary(const SummaryOptions& options)
{
    std::vector<LogLine> lines;
    lines.push_back({Message(msg::InstallationOf, {options.productLabel}) + L"\r\n", false});
    lines.push_back({Message(msg::InstallationOptions), true});
    lines.push_back({Message(msg::InstallationFolder, {QuoteSpaces(options.installFolder)}) + L"\r\n", false});
    if (options.startMenuShortcut)
        lines.push_back(
            {Message(msg::StartMenuShortcutChosen, {QuoteSpaces(options.startMenuFolder)}) + L"\r\n", false});
    if (options.desktopShortcut)
        lines.push_back({Message(msg::DesktopShortcutChosen) + L"\r\n", false});
    return lines;
}

std::wstring ComposeLogLine(const std::wstring& text, bool separator, int availableWidth,
    const std::function<int(const std::wstring&)>& measure)
{
    // Non-empty text that is not a separator is returned as it is, without a line ending.
    if (!text.empty() && !separator)
        return text;
    std::wstring middle;
    // Kept as long long because it goes negative when the middle text is wider than the width; the
    // count of dashes is then 0.
    long long available = availableWidth;
    if (!text.empty()) {
        middle = L" " + text + L" ";
        available -= measure(middle);
    }
    const int dash = measure(L"-");
    // Too narrow for even one dash: the text stands alone between its spaces.
    const long long count = (dash > 0 && available > 0) ? available / dash : 0;
    std::wstring line;
    if (text.empty()) {
        line.assign(static_cast<std::size_t>(count), L'-');
    } else {
        // Dashes are split with any odd one on the right. For example, width 100, middle measured
        // at 40 and a dash at 6 leave 60, so 10 dashes split 5 and 5; 11 would split 5 and 6.
        line.assign(static_cast<std::size_t>(count / 2), L'-');
        line += middle;
        line.append(static_cast<std::size_t>((count + 1) / 2), L'-');
    }
    return line + L"\r\n";
}

int ProgressPosition(std::uint64_t done, std::uint64_t total)
{
    // Nothing to do counts as done; more than announced never goes past the bar.
    if (total == 0 || done >= total)
        return 100;
    // Rounds to the nearest percent. For example, 1 of 3 gives floor(33.33 + 0.5) = 33, and 995 of
    // 1000 gives floor(99.5 + 0.5) = 100.
    const double percent = std::floor(static_cast<double>(done) * 100.0 / static_cast<double>(total) + 0.5);
    const int position = static_cast<int>(percent);
    // Rounding up to 100 is held at 99, so the bar shows 100 only once done reaches total.
    return position >= 100 ? 99 : position;
}

}  // namespace wizard
