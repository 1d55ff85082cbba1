/*
 * Builds journal records, frames them and reads them back. A JournalRecord collects a body (kind
 * byte, then fields), RunJournal::Add frames it with its length and CRC-32 in a queue, and Flush
 * writes the queue and flushes the file. ParseJournal walks the frames from the start and stops at
 * the first bad one, reporting how many bytes the whole records take; Reopen cuts the file to that
 * count before appending. JournalFields reads the fields back in the order they were written,
 * starting past the kind byte.
 */
#include "uninstall/run_journal.h"

#include "payload/crc32.h"
#include "platform/win_error.h"
#include "support/text.h"


using namespace av::platform;

namespace {

// Least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // The highest byte is shifted in first, so the byte at `at` ends lowest; the caller must make
    // sure four bytes exist from `at`.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

constexpr std::size_t kFrame = 8;  // length and CRC

}  // namespace

JournalRecord::JournalRecord(JournalKind kind)
{
    m_body.push_back(static_cast<char>(kind));
}

JournalRecord& JournalRecord::Number(std::uint32_t value)
{
    put_u32(m_body, value);
    return *this;
}

JournalRecord& JournalRecord::Text(std::wstring_view text)
{
    const std::u16string units = av::details::utf16_from_wide(text);
    put_u32(m_body, static_cast<std::uint32_t>(units.size()));
    for (const char16_t u : units) {
        m_body.push_back(static_cast<char>(u & 0xFF));
        m_body.push_back(static_cast<char>(u >> 8));
    }
    return *this;
}

JournalRecord& JournalRecord::Bytes(std::string_view bytes)
{
    put_u32(m_body, static_cast<std::uint32_t>(bytes.size()));
    m_body.append(bytes);
    return *this;
}

JournalFields::JournalFields(std::string_view body)
    : m_body(body)
{
    // An empty body leaves the kind zero, which no JournalKind uses.
    if (!body.empty())
        m_kind = static_cast<JournalKind>(static_cast<unsigned char>(body[0]));
}

bool JournalFields::Number(std::uint32_t& value)
{
    // m_pos starts at 1, just past the kind byte, so the first field read is the first one
    // written.
    if (m_body.size() < m_pos + 4)
        return false;
    value = get_u32(m_body, m_pos);
    m_pos += 4;
    return true;
}

bool JournalFields::Flag(bool& value)
{
    std::uint32_t n = 0;
    if (!Number(n))
        return false;
    value = n != 0;
    return true;
}

bool JournalFields::Text(std::wstring& text)
{
    std::uint32_t units = 0;
    // Halving the bytes left, rather than doubling `units`, cannot overflow; an odd trailing byte
    // does not count. Example: 5 bytes left and 3 units announced gives 2 < 3, so false.
    if (!Number(units) || (m_body.size() - m_pos) / 2 < units)
        return false;
    text = av::details::wide_from_utf16(reinterpret_cast<const std::byte*>(m_body.data() + m_pos), units);
    m_pos += std::size_t {units} * 2;
    return true;
}

bool JournalFields::Bytes(std::string& bytes)
{
    std::uint32_t size = 0;
    // A damaged size larger than what remains is refused instead of reading past the body.
    if (!Number(size) || m_body.size() - m_pos < size)
        return false;
    bytes.assign(m_body.substr(m_pos, size));
    m_pos += size;
    return true;
}

RunJournal::RunJournal(file_system& files)
    : m_fs(files)
{
}

RunJournal::~RunJournal() = default;

std::error_code RunJournal::Create(const std::wstring& path)
{
    m_path = path;
    m_queue.clear();
    // Only Create forgets the covered paths; Reopen keeps them.
    m_covered.clear();
    return m_fs.create_file(path, m_file);
}

std::error_code RunJournal::Reopen(const std::wstring& path, std::uint64_t whole)
{
    m_path = path;
    m_queue.clear();
    if (const std::error_code ec = m_fs.append_file(path, m_file))
        return ec;
    // Cuts off any torn tail so that new records follow the last whole one.
    if (const std::error_code ec = m_file->set_end(whole)) {
        Close();
        return ec;
    }
    return {};
}

void RunJournal::Add(const JournalRecord& record)
{
    const std::string& body = record.Body();
    put_u32(m_queue, static_cast<std::uint32_t>(body.size()));
    put_u32(m_queue, av::compute_crc32(body));
    m_queue += body;
}

std::error_code RunJournal::Flush()
{
    if (!m_file)
        return av::win_error::make(av::win_error::invalid_handle);
    if (m_queue.empty())
        return {};
    // The queue is emptied whether or not the write then succeeds.
    const std::string queued = std::move(m_queue);
    m_queue.clear();
    if (const std::error_code ec = m_file->write(std::as_bytes(std::span<const char>(queued.data(), queued.size()))))
        return ec;
    return m_file->flush();
}

std::error_code RunJournal::Write(const JournalRecord& record)
{
    Add(record);
    return Flush();
}

std::error_code RunJournal::Remove()
{
    if (m_path.empty())
        return {};
    Close();
    const std::error_code ec = m_fs.delete_file(m_path);
    // A journal already gone counts as removed; any other failure keeps the path so that Remove
    // can be tried again.
    if (!ec || av::win_error::is_not_found(ec))
        m_path.clear();
    return av::win_error::is_not_found(ec) ? std::error_code {} : ec;
}

void RunJournal::Close()
{
    m_queue.clear();
    if (m_file) {
        (void)m_file->close();
        m_file.reset();
    }
}

std::vector<std::string> ParseJournal(std::string_view bytes, std::size_t& whole)
{
    std::vector<std::string> bodies;
    whole = 0;
    while (bytes.size() - whole >= kFrame) {
        const std::uint32_t length = get_u32(bytes, whole);
        const std::uint32_t crc = get_u32(bytes, whole + 4);
        // A zero length is treated as damage, since every record holds at least its kind byte.
        if (length == 0 || bytes.size() - whole - kFrame < length)
            break;
        const std::string_view body = bytes.substr(whole + kFrame, length);
        if (av::compute_crc32(body) != crc)
            break;
        bodies.emplace_back(body);
        // `whole` moves only past records that passed both checks, so it is the offset Reopen
        // truncates to.
        whole += kFrame + length;
    }
    return bodies;
}

std::vector<std::string> ParseJournal(std::string_view bytes)
{
    std::size_t whole = 0;
    return ParseJournal(bytes, whole);
}

std::error_code ReadJournal(
    file_system& files, const std::wstring& path, std::vector<std::string>& bodies, std::uint64_t& whole)
{
    std::string bytes;
    if (const std::error_code ec = read_whole_file(files, path, bytes))
        return ec;
    std::size_t parsed = 0;
    bodies = ParseJournal(bytes, parsed);
    whole = parsed;
    return {};
}
