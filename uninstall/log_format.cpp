// The log file's format, read side: Load and what it keeps of an earlier
// installation. The write side of the format is in log_write.cpp.
#include "uninstall/uninstall_log.h"

#include "support/text.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

using namespace av::platform;
using Kind = UninstallLogEntry::EntryKind;

namespace {

// The line buffer of the reader, line end and terminating zero included.
constexpr std::size_t kLineBuffer = 1024;

bool is_space(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

std::wstring_view trim_right(std::wstring_view s)
{
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::wstring_view trim_left(std::wstring_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    return s;
}

std::wstring_view trim(std::wstring_view s)
{
    return trim_left(trim_right(s));
}

// The text after the first occurrence of `label`, or nothing.
std::optional<std::wstring_view> after(std::wstring_view line, std::wstring_view label)
{
    const std::size_t at = line.find(label);
    if (at == std::wstring_view::npos)
        return std::nullopt;
    return line.substr(at + label.size());
}

// A reader of the items of an entry line, as a text stream reads them: white
// space is skipped before each item.
class item_reader {
public:
    explicit item_reader(std::wstring_view s)
        : s_(s)
    {
    }

    bool decimal(long long& value)
    {
        skip();
        bool negative = false;
        if (pos_ < s_.size() && (s_[pos_] == L'+' || s_[pos_] == L'-'))
            negative = s_[pos_++] == L'-';
        const std::size_t first = pos_;
        long long v = 0;
        while (pos_ < s_.size() && s_[pos_] >= L'0' && s_[pos_] <= L'9') {
            v = v * 10 + (s_[pos_++] - L'0');
            if (v > 0x7FFFFFFF)
                return false;  // does not fit the 32-bit integer it is read into
        }
        if (pos_ == first)
            return false;
        value = negative ? -v : v;
        return true;
    }

    bool hexadecimal(std::uint32_t& value)
    {
        skip();
        if (s_.substr(pos_, 2) == L"0x" && pos_ + 2 < s_.size() && digit(s_[pos_ + 2]) >= 0)
            pos_ += 2;
        const std::size_t first = pos_;
        std::uint64_t v = 0;
        while (pos_ < s_.size() && digit(s_[pos_]) >= 0) {
            v = v * 16 + static_cast<std::uint64_t>(digit(s_[pos_++]));
            if (v > 0x7FFFFFFF)
                return false;
        }
        if (pos_ == first)
            return false;
        value = static_cast<std::uint32_t>(v);
        return true;
    }

    bool character(wchar_t& c)
    {
        skip();
        if (pos_ >= s_.size())
            return false;
        c = s_[pos_++];
        return true;
    }

    std::wstring_view word()
    {
        skip();
        const std::size_t first = pos_;
        while (pos_ < s_.size() && !is_space(s_[pos_]))
            ++pos_;
        return s_.substr(first, pos_ - first);
    }

    std::wstring_view rest() const { return s_.substr(pos_); }

private:
    static int digit(wchar_t c)
    {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        return -1;
    }
    void skip()
    {
        while (pos_ < s_.size() && is_space(s_[pos_]))
            ++pos_;
    }

    std::wstring_view s_;
    std::size_t pos_ = 0;
};

// Bytes of a file, one at a time, through a buffer.
class byte_reader {
public:
    explicit byte_reader(input_file& file)
        : file_(file)
    {
    }

    // False at the end of the file or after a read error.
    bool next(unsigned char& b)
    {
        if (pos_ == len_) {
            if (done_)
                return false;
            std::size_t got = 0;
            if (file_.read(buffer_, got)) {
                done_ = true;
                failed_ = true;
                return false;
            }
            if (got == 0) {
                done_ = true;
                return false;
            }
            pos_ = 0;
            len_ = got;
        }
        b = std::to_integer<unsigned char>(buffer_[pos_++]);
        return true;
    }

    // Whether reading ended with an error rather than at the end.
    bool failed() const { return failed_; }

private:
    input_file& file_;
    std::array<std::byte, 4096> buffer_ {};
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

// Splits a log into lines: UTF-16LE after the mark FF FE, else 8-bit text in
// the thread's ANSI code page.
class line_reader {
public:
    explicit line_reader(input_file& file)
        : bytes_(file)
    {
    }

    // The next line with its line end; false at the end of the file. A line
    // that does not fit the line buffer sets `too_long`.
    bool next(std::wstring& line, bool& too_long)
    {
        too_long = false;
        if (first_) {
            first_ = false;
            unsigned char b0 = 0, b1 = 0;
            if (bytes_.next(b0)) {
                if (b0 == 0xFF && bytes_.next(b1)) {
                    if (b1 == 0xFE) {
                        utf16_ = true;
                        return next_utf16(line, too_long, 2);
                    }
                    pushed_ = {b0, b1};
                    pushed_count_ = 2;
                } else {
                    pushed_[0] = b0;
                    pushed_count_ = 1;
                }
            }
        }
        return utf16_ ? next_utf16(line, too_long, 0) : next_narrow(line, too_long);
    }

private:
    bool next_byte(unsigned char& b)
    {
        if (pushed_pos_ < pushed_count_) {
            b = pushed_[pushed_pos_++];
            return true;
        }
        return bytes_.next(b);
    }

    bool next_narrow(std::wstring& line, bool& too_long)
    {
        std::string raw;
        unsigned char b = 0;
        while (next_byte(b)) {
            raw.push_back(static_cast<char>(b));
            if (b == 0x0A)
                break;
        }
        // A line cut short by a read error is not used.
        if (raw.empty() || bytes_.failed())
            return false;
        too_long = raw.size() > kLineBuffer - 1;
        // A line the code page cannot convert becomes empty (and is skipped).
        line = av::narrow_to_wide(raw);
        return true;
    }

    // UTF-16 is split at the code unit U+000A, never at a byte 0x0A inside a
    // character (U+010A, U+040A and others hold one).
    bool next_utf16(std::wstring& line, bool& too_long, std::size_t mark_bytes)
    {
        std::vector<std::byte> raw;
        unsigned char lo = 0, hi = 0;
        while (next_byte(lo) && next_byte(hi)) {
            raw.push_back(static_cast<std::byte>(lo));
            raw.push_back(static_cast<std::byte>(hi));
            if (lo == 0x0A && hi == 0)
                break;
        }
        if ((raw.empty() && mark_bytes == 0) || bytes_.failed())
            return false;
        too_long = raw.size() + mark_bytes > kLineBuffer - 2;
        line = av::details::wide_from_utf16(raw.data(), raw.size() / 2);
        return true;
    }

    byte_reader bytes_;
    bool first_ = true;
    bool utf16_ = false;
    std::array<unsigned char, 2> pushed_ {};
    std::size_t pushed_count_ = 0;
    std::size_t pushed_pos_ = 0;
};


}  // namespace

UninstallLog::UninstallLog()
    : UninstallLog(system_machine())
{
}

UninstallLog::UninstallLog(const machine& machine)
    : fs_(machine.files)
    , reg_(machine.registry)
    , folders_(machine.folders)
    , rights_(machine.rights)
    , journal_(std::make_unique<RunJournal>(machine.files))
{
}

void UninstallLog::SetProduct(const std::wstring& productLabel, const std::wstring& productKey)
{
    productLabel_ = productLabel;
    productKey_ = productKey;
}

void UninstallLog::Load(const std::wstring& path)
{
    installPath.clear();
    shortcutPath.clear();
    previousVersion.clear();
    previousEntries.clear();
    if (path.empty())
        return;
    std::unique_ptr<input_file> file;
    if (fs_.open_file(path, file))
        return;
    Load(*file);
}

void UninstallLog::Load(input_file& file)
{
    installPath.clear();
    shortcutPath.clear();
    previousVersion.clear();
    previousEntries.clear();

    line_reader reader(file);
    int version = 0;
    unsigned number = 0;
    std::wstring raw;
    bool too_long = false;
    while (reader.next(raw, too_long)) {
        if (raw.empty())
            continue;  // nothing at all: not counted
        ++number;
        // A line longer than the line buffer means a damaged or foreign file:
        // reading ends there, as at any other line that breaks the rules.
        if (too_long)
            return;
        const std::wstring_view line = trim_right(raw);

        if (line.starts_with(L"//")) {
            std::wstring_view text = line;
            while (!text.empty() && text.front() == L'/')
                text.remove_prefix(1);
            text = trim_left(text);
            switch (number) {
            case 1: {
                const auto rest = after(text, L"Uninstall Log File v");
                long long v = 0;
                if (!rest || !item_reader(*rest).decimal(v) || v != 1)
                    return;
                version = 1;
                break;
            }
            case 3: {
                auto rest = after(text, L"Install");
                if (!rest)
                    return;
                if (const std::size_t cut = rest->find(L"--"); cut != std::wstring_view::npos)
                    rest = rest->substr(0, cut);
                previousVersion = trim(*rest);
                break;
            }
            case 4:
            case 5: {
                const auto rest = after(text, number == 4 ? L"Install Path : " : L"Shortcut Path : ");
                if (!rest)
                    return;
                const std::wstring folder(trim(*rest));
                if (!folder.empty() && is_folder(fs_, folder))
                    (number == 4 ? installPath : shortcutPath) = folder;
                break;
            }
            default:
                break;
            }
            continue;
        }

        if (version != 1)
            return;
        item_reader items(line);
        long long index = 0;
        std::uint32_t code = 0;
        wchar_t separator = 0, flag = 0;
        if (!items.decimal(index) || index < 0)
            return;
        if (!items.character(separator) || separator != L':')
            return;
        if (!items.hexadecimal(code))
            return;
        if (!items.character(separator) || separator != L':')
            return;
        if (!items.character(flag) || (flag != L'0' && flag != L'1'))
            return;
        if (items.word() != L"--")
            return;
        const std::int32_t kind = static_cast<std::int32_t>(code / 256);
        if (kind < Kind::CreatedFolder || kind > Kind::ProductRegistration)
            return;
        UninstallLogEntry entry;
        entry.kind = kind;
        entry.detail = (code & 0xFF) == 0xFF ? -1 : static_cast<std::int32_t>(code & 0xFF);
        entry.succeeded = flag == L'1';
        if (kind != Kind::UninstallKey && kind != Kind::ProductRegistration)
            entry.path = trim_left(items.rest());
        previousEntries.push_back(std::move(entry));
    }
}

bool UninstallLog::WasInstalled(const std::wstring& path) const
{
    for (const UninstallLogEntry& e : previousEntries)
        if (e.kind == Kind::InstalledFile && e.succeeded && e.path == path)
            return true;
    return false;
}
