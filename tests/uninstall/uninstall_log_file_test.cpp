// The log file: what Write puts in it, byte for byte, how Load reads it back,
// every rule that ends the reading, and the merge of a previous installation's
// entries into the new log.
#include "platform/fault_injection.h"
#include "platform/win_error.h"
#include "support/text.h"
#include "tests/platform/scratch.h"
#include "tests/uninstall/machine.h"
#include "uninstall/uninstall_log.h"

#include <gtest/gtest.h>

namespace {

using namespace av::platform;
using av::test::scratch_folder;
using Kind = UninstallLogEntry::EntryKind;

// Each UTF-16 code unit from utf16_from_wide is pushed as two chars, low byte first
// (little-endian). For example, L"A" (0x0041) becomes "\x41\x00". This is the byte order that the
// FF FE mark in utf16_log declares.
std::string utf16le(const std::wstring& text)
{
    std::string out;
    for (const char16_t u : av::details::utf16_from_wide(text)) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// A UTF-16 log file: the mark, then each line with CR LF.
std::string utf16_log(const std::vector<std::wstring>& lines)
{
    // The length is given explicitly so both mark bytes go in as they are. Every line after it, CR
    // LF included, goes through utf16le.
    std::string out("\xFF\xFE", 2);
    for (const std::wstring& line : lines)
        out += utf16le(line + L"\r\n");
    return out;
}

// With the defaults, detail -1 and ok true, Write shows the code's low byte as ff and the flag as
// 1. For example, a CreatedFolder entry is written as "00ff:1".
UninstallLogEntry entry(std::int32_t kind, const std::wstring& path, std::int32_t detail = -1, bool ok = true)
{
    UninstallLogEntry e;
    e.kind = kind;
    e.path = path;
    e.detail = detail;
    e.succeeded = ok;
    return e;
}

// Every test gets a fresh scratch folder, with the log path inside it, on the real file system.
class LogFileTest : public ::testing::Test {
protected:
    scratch_folder dir;
    file_system& fs = system_file_system();
    std::wstring logPath = dir / L"Uninstall.ulog";

    std::string read(const std::wstring& path)
    {
        std::string bytes;
        // The file helpers return an error value that is false on success, hence EXPECT_FALSE here
        // and ASSERT_FALSE in put.
        EXPECT_FALSE(read_whole_file(fs, path, bytes));
        return bytes;
    }
    void put(const std::wstring& path, const std::string& bytes)
    {
        (void)fs.set_attributes(path, attr_normal);
        ASSERT_FALSE(write_whole_file(fs, path, bytes));
    }
    // These are the six header lines of a v1 log. The third line carries the version that Load
    // reports as previousVersion ("Korvaline 6.03f"), and the fourth carries the install path. The
    // dash line here is shorter than the one Write would produce, so its length is not what Load
    // checks.
    static std::vector<std::wstring> header(const std::wstring& install = L"C:\\P")
    {
        return {L"// Uninstall Log File v1",
            L"// ############ WARNING: Do not delete or modify this file. ############", L"// Install Korvaline 6.03f",
            L"// Install Path : " + install, L"// Shortcut Path : C:\\S", L"// ------------------"};
    }
};

TEST_F(LogFileTest, FirstInstallationIsWrittenExactlyAsTheExample)
{
    const std::wstring pf = L"C:\\Program Files\\Arvell & Divizere";
    const std::wstring app = pf + L"\\Korvaline 6";
    const std::wstring pd = L"C:\\ProgramData\\Arvell & Divizere";
    const std::wstring sm = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Arvell & Divizere";
    const std::wstring menu = sm + L"\\Korvaline 6";
    const std::wstring desktop = L"C:\\Users\\Public\\Desktop\\Korvaline 6.03g.lnk";

    UninstallLog log;
    log.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    // Write numbers the entries by their position in this vector, starting at 0000. It prints the
    // kind as the high byte of the code and the detail as the low byte.
    log.entries = {entry(Kind::CreatedFolder, pd), entry(Kind::CreatedFolder, pd + L"\\Korvane"),
        entry(Kind::InstalledFile, pd + L"\\Korvane\\Korvane.dat", 3), entry(Kind::CreatedFolder, pf),
        entry(Kind::CreatedFolder, app), entry(Kind::InstalledFile, app + L"\\Uninstall.exe", 2),
        entry(Kind::CreatedFolder, app + L"\\Lang"), entry(Kind::InstalledFile, app + L"\\Lang\\Korvane.en.dll", 0),
        entry(Kind::InstalledFile, app + L"\\Korvane.exe", 1), entry(Kind::CreatedFolder, sm),
        entry(Kind::CreatedFolder, menu), entry(Kind::MenuShortcut, menu + L"\\Korvaline 6.03g.lnk"),
        entry(Kind::MenuUninstallShortcut, menu + L"\\Uninstall Korvaline.lnk"), entry(Kind::DesktopShortcut, desktop),
        entry(Kind::UninstallKey, L""), entry(Kind::ProductRegistration, L"")};
    ASSERT_TRUE(log.Write(logPath, app, menu));

    // The key entry's path is built from the second argument of SetProduct, appended to the
    // Uninstall key. The registration entry gets a fixed "HKEY_CLASSES_ROOT\..." text.
    // InstalledFile with detail 3 reads 0103, and MenuShortcut, which has no detail, reads 02ff.
    const std::string expected = utf16_log({
        L"// Uninstall Log File v1",
        L"// ############ WARNING: Do not delete or modify this file. ############",
        L"// Install Korvaline 6.03g",
        L"// Install Path : C:\\Program Files\\Arvell & Divizere\\Korvaline 6",
        L"// Shortcut Path : C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Arvell & Divizere\\Korvaline 6",
        L"// " + std::wstring(98, L'-'),
        L"0000:00ff:1 -- C:\\ProgramData\\Arvell & Divizere",
        L"0001:00ff:1 -- C:\\ProgramData\\Arvell & Divizere\\Korvane",
        L"0002:0103:1 -- C:\\ProgramData\\Arvell & Divizere\\Korvane\\Korvane.dat",
        L"0003:00ff:1 -- C:\\Program Files\\Arvell & Divizere",
        L"0004:00ff:1 -- C:\\Program Files\\Arvell & Divizere\\Korvaline 6",
        L"0005:0102:1 -- C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Uninstall.exe",
        L"0006:00ff:1 -- C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Lang",
        L"0007:0100:1 -- C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Lang\\Korvane.en.dll",
        L"0008:0101:1 -- C:\\Program Files\\Arvell & Divizere\\Korvaline 6\\Korvane.exe",
        L"0009:00ff:1 -- " + sm,
        L"0010:00ff:1 -- " + menu,
        L"0011:02ff:1 -- " + menu + L"\\Korvaline 6.03g.lnk",
        L"0012:03ff:1 -- " + menu + L"\\Uninstall Korvaline.lnk",
        L"0013:04ff:1 -- " + desktop,
        L"0014:05ff:1 -- HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane 6",
        L"0015:06ff:1 -- HKEY_CLASSES_ROOT\\...",
    });
    EXPECT_EQ(read(logPath), expected);
    // 98 = 16 + length of the start-menu folder.
    EXPECT_EQ(menu.size(), 82u);

    // Write leaves the finished log read-only.
    std::uint32_t attributes = 0;
    ASSERT_FALSE(fs.get_attributes(logPath, attributes));
    EXPECT_NE(attributes & attr_readonly, 0u);
}

// A non-empty previousVersion adds " -- Update (...)" to the Install line. The shortcut path is
// empty, so the Shortcut Path line ends in a space and the dash line has 16 + 0 dashes.
TEST_F(LogFileTest, UpdateLineFailedShortcutAndAllCodes)
{
    UninstallLog log;
    log.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    log.previousVersion = L"Korvaline 6.03f";
    // Details 0 to 4 show that the detail lands unchanged in the code's low byte, giving 0100 to
    // 0104.
    for (int detail = 0; detail <= 4; ++detail)
        log.entries.push_back(entry(Kind::InstalledFile, L"f" + std::to_wstring(detail), detail));
    // Failed shortcuts with empty paths are still written, with flag 0 and nothing after "-- ".
    log.entries.push_back(entry(Kind::MenuShortcut, L"", -1, false));
    log.entries.push_back(entry(Kind::MenuUninstallShortcut, L"", -1, false));
    log.entries.push_back(entry(Kind::DesktopShortcut, L"", -1, false));
    log.entries.push_back(entry(Kind::InstalledFile, L"half", 3, false));
    ASSERT_TRUE(log.Write(logPath, L"C:\\P", L""));
    const std::string expected = utf16_log({
        L"// Uninstall Log File v1",
        L"// ############ WARNING: Do not delete or modify this file. ############",
        L"// Install Korvaline 6.03g -- Update (Korvaline 6.03f)",
        L"// Install Path : C:\\P",
        L"// Shortcut Path : ",
        L"// ----------------",
        L"0000:0100:1 -- f0",
        L"0001:0101:1 -- f1",
        L"0002:0102:1 -- f2",
        L"0003:0103:1 -- f3",
        L"0004:0104:1 -- f4",
        L"0005:02ff:0 -- ",
        L"0006:03ff:0 -- ",
        L"0007:04ff:0 -- ",
        L"0008:0103:0 -- half",
    });
    EXPECT_EQ(read(logPath), expected);
}

// The index is zero-padded to four digits but not cut. Entry 10000 is printed with all five
// digits, and Load accepts that width.
TEST_F(LogFileTest, IndexesGoOnWithFiveDigitsAndLoadAcceptsThem)
{
    UninstallLog log;
    log.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    for (int i = 0; i < 10002; ++i)
        log.entries.push_back(entry(Kind::InstalledFile, L"C:\\f" + std::to_wstring(i), 3));
    ASSERT_TRUE(log.Write(logPath, L"C:\\P", L"C:\\S"));
    const std::string bytes = read(logPath);
    EXPECT_NE(bytes.find(utf16le(L"\r\n9999:0103:1 -- C:\\f9999\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(utf16le(L"\r\n10000:0103:1 -- C:\\f10000\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(utf16le(L"\r\n10001:0103:1 -- C:\\f10001\r\n")), std::string::npos);

    UninstallLog reader;
    reader.Load(logPath);
    ASSERT_EQ(reader.previousEntries.size(), 10002u);
    // Load keeps the file's order, so the last entry read is the last one written.
    EXPECT_EQ(reader.previousEntries.back().path, L"C:\\f10001");
}

TEST_F(LogFileTest, LoadReadsBackWhatWriteWrote)
{
    const std::wstring install = dir / L"Install";
    const std::wstring menu = dir / L"Menu";
    // The folders must exist; otherwise Load would leave installPath or shortcutPath empty (see
    // HeaderLabelsAndFolders).
    ASSERT_FALSE(fs.create_folder(install));
    ASSERT_FALSE(fs.create_folder(menu));
    UninstallLog log;
    log.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    // The entries cover a path that itself contains " -- ", a non-ASCII name that needs UTF-16,
    // failed entries, and all seven kinds.
    log.entries = {entry(Kind::CreatedFolder, install), entry(Kind::InstalledFile, install + L"\\a -- b.txt", 0),
        entry(Kind::InstalledFile, install + L"\\\u040A\u010A.txt", 4, false),
        entry(Kind::MenuShortcut, L"", -1, false), entry(Kind::MenuUninstallShortcut, menu + L"\\U.lnk"),
        entry(Kind::DesktopShortcut, L"D.lnk"), entry(Kind::UninstallKey, L""),
        entry(Kind::ProductRegistration, L"", -1, false)};
    const auto written = log.entries;
    ASSERT_TRUE(log.Write(logPath, install, menu));

    UninstallLog reader;
    reader.Load(logPath);
    // Load fills previousEntries and the header fields, but never entries. The version is read
    // from the Install line of what was written.
    EXPECT_EQ(reader.installPath, install);
    EXPECT_EQ(reader.shortcutPath, menu);
    EXPECT_EQ(reader.previousVersion, L"Korvaline 6.03g");
    EXPECT_TRUE(reader.entries.empty());
    ASSERT_EQ(reader.previousEntries.size(), written.size());
    auto it = reader.previousEntries.begin();
    for (const UninstallLogEntry& w : written) {
        const UninstallLogEntry& r = *it++;
        EXPECT_EQ(r.kind, w.kind);
        EXPECT_EQ(r.detail, w.detail);
        EXPECT_EQ(r.succeeded, w.succeeded);
        // For the key and registration kinds, the path text that Write put in the file is not read
        // back, so the path compares equal to the empty one written.
        EXPECT_EQ(r.path, w.path) << "kind " << w.kind;  // key and registration: empty
        EXPECT_TRUE(r.backupPath.empty());
    }
    // WasInstalled counts only entries with flag 1. That is why the failed non-ASCII file is not
    // reported.
    EXPECT_TRUE(reader.WasInstalled(install + L"\\a -- b.txt"));
    EXPECT_FALSE(reader.WasInstalled(install + L"\\\u040A\u010A.txt"));  // it failed
}

TEST_F(LogFileTest, EightBitLogIsReadInTheThreadCodePage)
{
    // The reader converts with the thread's ANSI code page, whatever it is.
    const std::string name = "caf\xE9 \xC0";
    // The expected path is computed with the same conversion the reader uses, so the test holds on
    // any ANSI code page. It only requires the conversion to yield something.
    const std::wstring converted = av::narrow_to_wide(name);
    ASSERT_FALSE(converted.empty());
    std::string text;
    for (const std::wstring& line : header())
        text += av::wide_to_narrow(line) + "\r\n";
    // The last line ends in a bare LF and is still read as an entry.
    text += "0000:0103:1 -- C:\\" + name + "\r\n0001:00ff:1 -- C:\\x\n";
    put(logPath, text);
    UninstallLog log;
    log.Load(logPath);
    EXPECT_EQ(log.previousVersion, L"Korvaline 6.03f");
    ASSERT_EQ(log.previousEntries.size(), 2u);
    EXPECT_EQ(log.previousEntries.front().path, L"C:\\" + converted);
    EXPECT_EQ(log.previousEntries.front().detail, 3);
    EXPECT_EQ(log.previousEntries.back().path, L"C:\\x");
}

#ifndef _WIN32
TEST_F(LogFileTest, EightBitLogFollowsTheChosenCodePage)
{
    // The guard saves the thread's code page and restores it in its destructor. This happens even
    // when an ASSERT returns early, so later tests see the original page.
    struct restore {
        std::uint32_t cp = av::details::thread_code_page();
        ~restore() { av::details::set_thread_code_page(cp); }
    } guard;
    // Code page 1251 is chosen explicitly, so the expected wide text is fixed instead of depending
    // on the machine.
    av::details::set_thread_code_page(1251);
    std::string text;
    for (const std::wstring& line : header())
        text += av::wide_to_narrow(line) + "\r\n";
    text += "0000:0103:1 -- C:\\\xC0\xE1\r\n";
    put(logPath, text);
    UninstallLog log;
    log.Load(logPath);
    ASSERT_EQ(log.previousEntries.size(), 1u);
    EXPECT_EQ(log.previousEntries.front().path, L"C:\\\u0410\u0431");
}
#endif

// The name becomes the suffix of each generated test's name. The line is placed as the third
// entry, after two good ones and before a good one.
struct stop_case {
    const char* name;
    std::wstring line;
};

class LoadStopsTest : public LogFileTest, public ::testing::WithParamInterface<stop_case> { };

TEST_P(LoadStopsTest, KeepsWhatCameBeforeAndReadsNothingAfter)
{
    std::vector<std::wstring> lines = header();
    lines.push_back(L"0000:00ff:1 -- C:\\A");
    lines.push_back(L"0001:0103:0 -- C:\\A\\b");
    // The parameter replaces entry 0002. The entry after it (0003, "late") is valid, yet it must
    // not be read.
    lines.push_back(GetParam().line);
    lines.push_back(L"0003:0100:1 -- C:\\A\\late");
    put(logPath, utf16_log(lines));
    UninstallLog log;
    log.Load(logPath);
    EXPECT_EQ(log.previousVersion, L"Korvaline 6.03f");
    ASSERT_EQ(log.previousEntries.size(), 2u);
    EXPECT_EQ(log.previousEntries.back().path, L"C:\\A\\b");
    // The entry just before the stop keeps its flag of 0, which shows that a failed entry is
    // loaded normally.
    EXPECT_FALSE(log.previousEntries.back().succeeded);
}

// These lines break a rule. The kind must be 0 to 6 and the flag must be 0 or 1. Both colons must
// be present, and the word after the flag must be exactly "--" with whitespace after it. The index
// must be present and non-negative. The code must fit 32 bits, and 1ffffffff does not. The line
// must fit the read buffer.
INSTANTIATE_TEST_SUITE_P(Rules, LoadStopsTest,
    ::testing::Values(stop_case {"BlankLine", L""}, stop_case {"WhiteSpaceOnly", L" \t "},
        stop_case {"KindSeven", L"0002:07ff:1 -- C:\\x"}, stop_case {"FlagTwo", L"0002:0100:2 -- C:\\x"},
        stop_case {"MissingFirstColon", L"0002 0100:1 -- C:\\x"},
        stop_case {"MissingSecondColon", L"0002:0100 1 -- C:\\x"},
        stop_case {"WordOtherThanDashes", L"0002:0100:1 - C:\\x"}, stop_case {"DashesGlued", L"0002:0100:1 --C:\\x"},
        stop_case {"NegativeIndex", L"-1:0100:1 -- C:\\x"}, stop_case {"NoIndex", L":0100:1 -- C:\\x"},
        stop_case {"NoCode", L"0002::1 -- C:\\x"}, stop_case {"CodeTooLarge", L"0002:1ffffffff:1 -- C:\\x"},
        stop_case {"NothingAfterFlag", L"0002:0100:1"},
        stop_case {"TooLong", L"0002:0100:1 -- C:\\" + std::wstring(600, L'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFileTest, LineOfExactlyTheBufferIsReadAndOneMoreStops)
{
    // 511 characters in UTF-16 with CR LF: the longest line the buffer holds.
    const std::wstring prefix = L"0000:0103:1 -- C:\\";
    // The prefix is 18 characters. The line that fits has 509 characters plus CR LF, which makes
    // 511. The longer line has 510 plus CR LF, which makes 512, one too many.
    const std::wstring fits = prefix + std::wstring(511 - 2 - prefix.size(), L'a');
    const std::wstring longer = prefix + std::wstring(511 - 1 - prefix.size(), L'b');
    std::vector<std::wstring> lines = header();
    lines.push_back(fits);
    lines.push_back(longer);
    put(logPath, utf16_log(lines));
    UninstallLog log;
    log.Load(logPath);
    ASSERT_EQ(log.previousEntries.size(), 1u);
    // The expected path length is 494. That is 511 minus CR LF minus the 15 characters of
    // "0000:0103:1 -- ", because "C:\" belongs to the path.
    EXPECT_EQ(log.previousEntries.front().path.size(), 511 - 2 - 15u);

    // 8-bit: up to 1023 bytes with the line end.
    std::string text;
    for (const std::wstring& line : header())
        text += av::wide_to_narrow(line) + "\r\n";
    const std::string narrow_prefix = "0000:0103:1 -- C:\\";
    // Without the mark, the file is read as 8-bit text with a 1023-byte limit. The first line is
    // 1021 bytes plus CR LF, and the second is one byte longer.
    text += narrow_prefix + std::string(1023 - 2 - narrow_prefix.size(), 'a') + "\r\n";
    text += narrow_prefix + std::string(1023 - 1 - narrow_prefix.size(), 'b') + "\r\n";
    put(logPath, text);
    // The same object is loaded again, and it ends up with one entry, not two. A second Load
    // replaces previousEntries rather than appending to them.
    log.Load(logPath);
    ASSERT_EQ(log.previousEntries.size(), 1u);
    EXPECT_EQ(log.previousEntries.front().path.size(), 1023 - 2 - 15u);
}

TEST_F(LogFileTest, PathWithDashesAndSpacesAroundIsKeptWhole)
{
    std::vector<std::wstring> lines = header();
    // Spaces are allowed around every field. The path runs from after the first "--" to the end of
    // the line, with the trailing spaces trimmed, so the later " -- " stay inside it.
    lines.push_back(L"  0000 : 0103 :  1   --    C:\\a -- b -- c.txt   ");
    // "0x0500" is read as hex, which gives high byte 5, the UninstallKey kind. Its path text is
    // dropped.
    lines.push_back(L"0001:0x0500:1 -- ignored text");
    put(logPath, utf16_log(lines));
    UninstallLog log;
    log.Load(logPath);
    ASSERT_EQ(log.previousEntries.size(), 2u);
    EXPECT_EQ(log.previousEntries.front().path, L"C:\\a -- b -- c.txt");
    EXPECT_EQ(log.previousEntries.back().kind, Kind::UninstallKey);
    EXPECT_EQ(log.previousEntries.back().path, L"");
}

TEST_F(LogFileTest, VersionOtherThanOneYieldsNothing)
{
    const std::wstring install = dir / L"Install";
    ASSERT_FALSE(fs.create_folder(install));
    // Only the exact "// Uninstall Log File v1" is accepted as the first line. The last case has
    // no header at all, because its first line is an entry.
    for (const std::wstring first :
        {L"// Uninstall Log File v2", L"// Uninstall Log File v", L"// Log v1", L"0000:00ff:1 -- C:\\A"}) {
        std::vector<std::wstring> lines = header(install);
        lines[0] = first;
        lines.push_back(L"0000:00ff:1 -- C:\\A");
        put(logPath, utf16_log(lines));
        UninstallLog log;
        // A stale value set before Load is cleared when the version line is rejected, and so are
        // installPath and shortcutPath, even though the install folder exists.
        log.previousVersion = L"stale";
        log.Load(logPath);
        EXPECT_TRUE(log.installPath.empty());
        EXPECT_TRUE(log.shortcutPath.empty());
        EXPECT_TRUE(log.previousVersion.empty());
        EXPECT_TRUE(log.previousEntries.empty()) << std::string(first.begin(), first.end());
    }
}

TEST_F(LogFileTest, HeaderLabelsAndFolders)
{
    const std::wstring install = dir / L"Install";
    ASSERT_FALSE(fs.create_folder(install));
    {
        // A deleted folder leaves the path empty and the entries in place.
        std::vector<std::wstring> lines = header(dir / L"Deleted");
        lines.push_back(L"0000:00ff:1 -- C:\\A");
        put(logPath, utf16_log(lines));
        UninstallLog log;
        log.Load(logPath);
        EXPECT_TRUE(log.installPath.empty());
        EXPECT_EQ(log.previousEntries.size(), 1u);
    }
    {
        // Update line: the version is cut at "--".
        std::vector<std::wstring> lines = header(install);
        // The extra slash and the extra spaces are tolerated. The version ends at "--", and the
        // space before it is trimmed.
        lines[2] = L"/// Install   Korvaline 6.03g -- Update (Korvaline 6.03f)";
        put(logPath, utf16_log(lines));
        UninstallLog log;
        log.Load(logPath);
        EXPECT_EQ(log.previousVersion, L"Korvaline 6.03g");
        EXPECT_EQ(log.installPath, install);
    }
    // Indexes 2, 3 and 4 are the Install, Install Path and Shortcut Path lines.
    for (int missing : {2, 3, 4}) {
        // A header line 3 to 5 without its label ends the reading there.
        std::vector<std::wstring> lines = header(install);
        lines[missing] = L"// something else";
        lines.push_back(L"0000:00ff:1 -- C:\\A");
        put(logPath, utf16_log(lines));
        UninstallLog log;
        log.Load(logPath);
        EXPECT_TRUE(log.previousEntries.empty()) << missing;
        // The install path survives only when the line that breaks the header comes after it,
        // which is index 4.
        EXPECT_EQ(log.installPath.empty(), missing <= 3) << missing;
    }
}

TEST_F(LogFileTest, MissingFileOrNoPathLoadsNothing)
{
    UninstallLog log;
    // Loading a missing file resets these fields, so a value left over from earlier work does not
    // survive.
    log.installPath = L"x";
    log.shortcutPath = L"y";
    log.Load(dir / L"none.ulog");
    EXPECT_TRUE(log.installPath.empty());
    EXPECT_TRUE(log.shortcutPath.empty());
    // An empty path loads nothing and does not throw.
    log.Load(L"");
    EXPECT_TRUE(log.previousEntries.empty());
    // A file of nothing but the mark, or nothing at all.
    put(logPath, "\xFF\xFE");
    log.Load(logPath);
    EXPECT_TRUE(log.previousEntries.empty());
    put(logPath, "");
    log.Load(logPath);
    EXPECT_TRUE(log.previousEntries.empty());
}

TEST_F(LogFileTest, AReadErrorEndsTheReadingAndDropsTheLineItCut)
{
    std::vector<std::wstring> lines = header();
    for (int i = 0; i < 200; ++i)
        lines.push_back(L"0000:0103:1 -- C:\\file number " + std::to_wstring(i));
    put(logPath, utf16_log(lines));
    // The fault plan fails only the second read_file call on the faulty file system. The machine
    // built on it is handed to the log, so Load reads through it.
    fault_plan plan;
    faulty_file_system faulty(fs, plan);
    int reads = 0;
    plan.fail_when([&](operation op, const std::wstring&) { return op == operation::read_file && ++reads == 2; });
    av::test::machine_of faulty_machine {faulty, system_registry()};
    UninstallLog log(faulty_machine);
    log.Load(logPath);
    // The first 4096 bytes hold the header and some whole lines.
    ASSERT_FALSE(log.previousEntries.empty());
    EXPECT_LT(log.previousEntries.size(), 200u);
    for (const UninstallLogEntry& e : log.previousEntries)
        EXPECT_TRUE(e.path.starts_with(L"C:\\file number ")) << std::string(e.path.begin(), e.path.end());
    const std::wstring last = log.previousEntries.back().path;
    // Each kept entry's number equals its position. This shows that the entries up to the cut were
    // read in order, and that the partial line at the end of the first chunk was dropped rather
    // than loaded truncated.
    EXPECT_EQ(last, L"C:\\file number " + std::to_wstring(log.previousEntries.size() - 1));
}

TEST_F(LogFileTest, WasInstalledIsExactAndCaseSensitive)
{
    std::vector<std::wstring> lines = header();
    lines.push_back(L"0000:0103:1 -- C:\\A\\b.txt");
    lines.push_back(L"0001:0103:0 -- C:\\A\\failed.txt");
    lines.push_back(L"0002:00ff:1 -- C:\\A\\folder");
    put(logPath, utf16_log(lines));
    UninstallLog log;
    // Before Load, previousEntries is empty, so nothing counts as installed.
    EXPECT_FALSE(log.WasInstalled(L"C:\\A\\b.txt"));  // nothing loaded
    log.Load(logPath);
    EXPECT_TRUE(log.WasInstalled(L"C:\\A\\b.txt"));
    // The comparison is exact: a change of case or a trailing space fails. A failed file or a
    // CreatedFolder entry is never reported.
    EXPECT_FALSE(log.WasInstalled(L"C:\\a\\b.txt"));
    EXPECT_FALSE(log.WasInstalled(L"C:\\A\\b.txt "));
    EXPECT_FALSE(log.WasInstalled(L"C:\\A\\failed.txt"));
    EXPECT_FALSE(log.WasInstalled(L"C:\\A\\folder"));
}

// A shortcut this run made supersedes the earlier one of its kind; one it
// failed to make does not: the earlier entry stays (the uninstaller shortcut
// here) and this run's failed one goes. A failed key or registration still
// replaces the earlier one.
TEST_F(LogFileTest, MergeSupersedesFilesAndMadeShortcutsKeepsOtherAndFailedShortcutsReplacesKeyAndRegistration)
{
    UninstallLog log;
    log.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    log.previousVersion = L"Korvaline 6.03g";
    log.previousEntries = {entry(Kind::CreatedFolder, L"C:\\P"), entry(Kind::InstalledFile, L"C:\\P\\a.exe", 1),
        entry(Kind::InstalledFile, L"C:\\P\\old.dll", 0), entry(Kind::InstalledFile, L"C:\\P\\B.DAT", 3),
        entry(Kind::MenuShortcut, L"C:\\S\\K 6.03f.lnk"), entry(Kind::MenuUninstallShortcut, L"C:\\S\\U K.lnk"),
        entry(Kind::DesktopShortcut, L"C:\\D\\K 6.03f.lnk"), entry(Kind::UninstallKey, L""),
        entry(Kind::ProductRegistration, L"")};
    // "C:\p\b.dat" supersedes "C:\P\B.DAT", which shows that the same-path rule ignores case.
    // old.dll has no new counterpart, so it stays.
    log.entries = {entry(Kind::InstalledFile, L"C:\\P\\a.exe", 1),
        entry(Kind::InstalledFile, L"C:\\p\\b.dat", 3),  // same file by the same-path rule
        entry(Kind::MenuShortcut, L"C:\\S\\K 6.03g.lnk"), entry(Kind::MenuUninstallShortcut, L"", -1, false),
        entry(Kind::UninstallKey, L""), entry(Kind::ProductRegistration, L"", -1, false)};
    ASSERT_TRUE(log.Write(logPath, L"C:\\P", L"C:\\S"));
    // Write folds previousEntries into entries and empties previousEntries.
    EXPECT_TRUE(log.previousEntries.empty());

    std::vector<std::pair<std::int32_t, std::wstring>> merged;
    for (const UninstallLogEntry& e : log.entries)
        merged.emplace_back(e.kind, e.path);
    const std::wstring key = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane 6";
    // The earlier entries that are kept come first, in their old order, followed by this run's
    // entries. The failed uninstaller shortcut is gone. The key and registration now carry the
    // paths Write fills in.
    const std::vector<std::pair<std::int32_t, std::wstring>> expected = {
        {Kind::CreatedFolder, L"C:\\P"},
        {Kind::InstalledFile, L"C:\\P\\old.dll"},
        {Kind::MenuUninstallShortcut, L"C:\\S\\U K.lnk"},
        {Kind::DesktopShortcut, L"C:\\D\\K 6.03f.lnk"},
        {Kind::InstalledFile, L"C:\\P\\a.exe"},
        {Kind::InstalledFile, L"C:\\p\\b.dat"},
        {Kind::MenuShortcut, L"C:\\S\\K 6.03g.lnk"},
        {Kind::UninstallKey, key},
        {Kind::ProductRegistration, L"HKEY_CLASSES_ROOT\\..."},
    };
    EXPECT_EQ(merged, expected);
    const std::string bytes = read(logPath);
    // The Update line appears even when previousVersion equals the new product name.
    EXPECT_NE(bytes.find(utf16le(L"// Install Korvaline 6.03g -- Update (Korvaline 6.03g)\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(utf16le(L"\r\n0002:03ff:1 -- C:\\S\\U K.lnk\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(utf16le(L"\r\n0003:04ff:1 -- C:\\D\\K 6.03f.lnk\r\n")), std::string::npos);
    // The failed registration is written with flag 0 at index 0008, its position after the merge.
    EXPECT_NE(bytes.find(utf16le(L"\r\n0008:06ff:0 -- HKEY_CLASSES_ROOT\\...\r\n")), std::string::npos);
    EXPECT_EQ(bytes.find(utf16le(L":03ff:0 -- ")), std::string::npos);
}

// A reinstallation whose new shortcut could not be made: the earlier one,
// which the recording moved aside, comes back with its attributes, and its
// entry stays in the log. A failed shortcut with no earlier one is written
// as failed.
TEST_F(LogFileTest, AFailedShortcutPutsTheEarlierOneBackAndKeepsItsEntry)
{
    const std::wstring temp = dir / L"Temp";
    const std::wstring menu = dir / L"Menu";
    ASSERT_FALSE(fs.create_folder(temp));
    ASSERT_FALSE(fs.create_folder(menu));
    // The sandbox gives the log a machine with its own temp folder. This lets the test check that
    // no moved-aside file is left there.
    av::test::machine_of sandbox {fs, system_registry(), temp};
    UninstallLog log(sandbox);
    log.SetProduct(L"Korvaline 6.03g", L"Korvane 6");
    const std::wstring earlier = av::test::join(menu, L"Korvaline 6.03f.lnk");
    put(earlier, "the earlier shortcut");
    // The earlier shortcut is made read-only so the test can check that the restore keeps its
    // attributes.
    ASSERT_FALSE(fs.set_attributes(earlier, attr_readonly));
    log.previousEntries = {entry(Kind::MenuShortcut, earlier)};

    // With an earlier MenuShortcut entry in previousEntries, recording moves the earlier file out
    // of the way at once, before anything new exists.
    ASSERT_TRUE(log.RecordShortcut(0, menu));
    ASSERT_FALSE(is_file(fs, earlier));  // moved aside before the new one is made
    // Complete(false) marks the step just recorded as failed.
    log.Complete(false);
    // This second recording has no earlier entry of its kind. In the log it appears as failed kind
    // 3, at index 0001.
    ASSERT_TRUE(log.RecordShortcut(1, menu));
    log.Complete(false);
    ASSERT_TRUE(log.Write(logPath, dir.path(), menu));

    // Write has put the earlier file back at its own path, with its content, and emptied the temp
    // folder.
    EXPECT_EQ(read(earlier), "the earlier shortcut");
    std::uint32_t attributes = 0;
    ASSERT_FALSE(fs.get_attributes(earlier, attributes));
    EXPECT_NE(attributes & attr_readonly, 0u);
    EXPECT_TRUE(av::test::snapshot_tree(temp).empty());
    const std::string bytes = read(logPath);
    EXPECT_NE(bytes.find(utf16le(L"\r\n0000:02ff:1 -- " + earlier + L"\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(utf16le(L"\r\n0001:03ff:0 -- \r\n")), std::string::npos);
    // No failed MenuShortcut line is written. The earlier, successful entry takes its place.
    EXPECT_EQ(bytes.find(utf16le(L":02ff:0 -- ")), std::string::npos);
}

TEST_F(LogFileTest, WriteReplacesAReadOnlyLogAndDeletesEveryBackup)
{
    put(logPath, "old log");
    // The old log is read-only. Write must still replace it.
    ASSERT_FALSE(fs.set_attributes(logPath, attr_readonly));
    const std::wstring b1 = dir / L"av1.tmp", b2 = dir / L"av2.tmp";
    put(b1, "backup 1");
    put(b2, "backup 2");
    // One backup is read-only as well, and it is still deleted.
    ASSERT_FALSE(fs.set_attributes(b2, attr_readonly));

    UninstallLog log;
    log.SetProduct(L"K", L"Korvane 6");
    log.entries = {entry(Kind::InstalledFile, L"C:\\a", 1), entry(Kind::InstalledFile, L"C:\\b", 1)};
    log.entries.front().backupPath = b1;
    log.entries.back().backupPath = b2;
    // Write deletes each entry's backup file and clears backupPath, but keeps the entries.
    EXPECT_TRUE(log.Write(logPath, L"C:\\P", L"C:\\S"));
    EXPECT_EQ(read(logPath).substr(0, 2), "\xFF\xFE");
    EXPECT_FALSE(is_file(fs, b1));
    EXPECT_FALSE(is_file(fs, b2));
    EXPECT_TRUE(log.entries.front().backupPath.empty());
    EXPECT_EQ(log.entries.size(), 2u);  // the entries stay
}

TEST_F(LogFileTest, WriteThatCannotCreateTheFileFailsAndStillDeletesBackups)
{
    const std::wstring b1 = dir / L"av1.tmp";
    put(b1, "backup");
    UninstallLog log;
    log.entries = {entry(Kind::InstalledFile, L"C:\\a", 1)};
    log.entries.front().backupPath = b1;
    // The folder does not exist, so the log cannot be created and Write returns false. The backup
    // cleanup still runs.
    EXPECT_FALSE(log.Write(dir / L"missing folder" + L"/Uninstall.ulog", L"C:\\P", L"C:\\S"));
    EXPECT_FALSE(is_file(fs, b1));
    EXPECT_TRUE(log.entries.front().backupPath.empty());
}

TEST_F(LogFileTest, AFailedWriteFailsTheResultButTheOtherLinesAreWritten)
{
    fault_plan plan;
    faulty_file_system faulty(fs, plan);
    av::test::machine_of faulty_machine {faulty, system_registry()};
    UninstallLog log(faulty_machine);
    log.SetProduct(L"K", L"Korvane 6");
    log.entries = {entry(Kind::CreatedFolder, L"C:\\A"), entry(Kind::CreatedFolder, L"C:\\B")};
    int writes = 0;
    // The mark is write 1 and the six header lines are writes 2 to 7, so write 8 is the first
    // entry. A disk-full error there makes Write return false, but Write goes on to the next line.
    plan.fail_when([&](operation op, const std::wstring&) { return op == operation::write_file && ++writes == 8; },
        av::win_error::make(av::win_error::disk_full));
    EXPECT_FALSE(log.Write(logPath, L"C:\\P", L"C:\\S"));
    const std::string bytes = read(logPath);
    // Mark, six header lines, the first entry failed half-way, the second written.
    EXPECT_NE(bytes.find(utf16le(L"// " + std::wstring(20, L'-') + L"\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(utf16le(L"0001:00ff:1 -- C:\\B\r\n")), std::string::npos);
    EXPECT_EQ(bytes.find(utf16le(L"0000:00ff:1 -- C:\\A\r\n")), std::string::npos);
}

}  // namespace
