// The journal of an installation run: what the run is about to change,
// written and flushed before it changes it, so that a run stopped dead
// (power cut, process killed) can be undone or finished at the next start
// (install/recovery.h).
//
// The file is a sequence of records appended one after the other:
//   length (u32 LE, bytes of the body)  crc (u32 LE, CRC-32 of the body)  body
// and a body is a kind (u8) followed by its fields: numbers as u32 LE, texts
// as a u32 count of UTF-16 code units and the units (LE). Reading stops at the
// first record that is cut short or whose CRC does not match: a record torn
// by the stop is ignored, never misread, and since every record reaches the
// disk before the change it announces, the change of a torn record never
// happened.
//
// The run holds the file open, not shared, from its first record until it
// removes the file; a journal that can be opened belongs to no live run.
#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The kinds of records. The recorder's own (folder ... backup_done) rebuild its
// entries; the others are the run's (begin, files, link, key, product_path,
// commit, registered) and the recovery's marks (recovered).
enum class JournalKind : std::uint8_t {
    begin = 1,  // product label and key, the run's temporary folder
    files = 2,  // the next files of the table: path, existed, temporary; then the folders missing
    folder = 3,  // a folder about to be created
    file = 4,  // a file about to be written: path, detail, existed
    shortcut = 5,  // a shortcut entry opened: its kind
    link = 6,  // the newest shortcut's link about to be saved: path
    backup = 7,  // an object about to be moved or copied aside: role, source, backup, attributes, copy
    backup_done = 8,  // a copy (or a saved key) complete: backup
    key = 9,  // the uninstall key about to be opened or created: existed
    product_path = 10,  // the product path value about to be written: maker's key existed, value existed, type, data
    commit = 11,  // the product path value is written: the recorder's whole state and the log's place
    registered = 12,  // the product's registration run ended: succeeded
    recovered = 13,  // a recovery finished steps: count of steps done so far
};

// What a backup record's object is to the run.
enum class BackupRole : std::uint32_t { file = 0, shortcut = 1, key = 2, temporary = 3 };

// A record being built.
class JournalRecord {
public:
    explicit JournalRecord(JournalKind kind);
    JournalRecord& Number(std::uint32_t value);
    JournalRecord& Text(std::wstring_view text);
    JournalRecord& Bytes(std::string_view bytes);
    const std::string& Body() const { return m_body; }

private:
    std::string m_body;
};

// The fields of a record read back, in the order they were written. Every
// getter answers false once the body has ended (a record of an older shape).
class JournalFields {
public:
    explicit JournalFields(std::string_view body);
    JournalKind Kind() const { return m_kind; }
    bool Number(std::uint32_t& value);
    bool Flag(bool& value);
    bool Text(std::wstring& text);
    bool Bytes(std::string& bytes);

private:
    std::string_view m_body;
    std::size_t m_pos = 1;
    JournalKind m_kind {};
};

// The writer, held by the run (through its recorder) or by a recovery.
class RunJournal {
public:
    explicit RunJournal(av::platform::file_system& files);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Creates the journal at `path` (replacing nothing: the caller made sure
    // there is none) and keeps it open, not shared.
    std::error_code Create(const std::wstring& path);
    // Opens an existing journal, not shared, to add records after its first
    // `whole` bytes (the whole records ReadJournal found). What lies beyond,
    // a record torn by the stop, is cut off first: the reader stops at a torn
    // record, so a record added after one would never be read back.
    std::error_code Reopen(const std::wstring& path, std::uint64_t whole);
    bool IsOpen() const { return m_file != nullptr; }
    const std::wstring& Path() const { return m_path; }

    // Queues a record; Flush writes the queue and makes it durable.
    void Add(const JournalRecord& record);
    std::error_code Flush();
    // Add and Flush.
    std::error_code Write(const JournalRecord& record);

    // Closes the file and deletes it: nothing is left to recover.
    std::error_code Remove();
    // Closes the file and keeps it (a recovery that could not finish).
    void Close();

    // Paths a `files` record announced, so that the recorder writes no record
    // of its own for them.
    void Cover(const std::wstring& path) { m_covered.insert(path); }
    bool Covers(const std::wstring& path) const { return m_covered.count(path) != 0; }

private:
    av::platform::file_system& m_fs;
    std::wstring m_path;
    std::unique_ptr<av::platform::output_file> m_file;
    std::string m_queue;
    std::unordered_set<std::wstring> m_covered;
};

// Reads the records of a journal in order, up to the first torn or damaged
// one; `whole` is the bytes those records take. An error when the file
// cannot be opened (sharing_violation: a live run holds it) or read.
std::error_code ReadJournal(av::platform::file_system& files, const std::wstring& path,
    std::vector<std::string>& bodies, std::uint64_t& whole);

// The bodies of the records in `bytes`, up to the first torn or damaged one;
// `whole` is the bytes they take.
std::vector<std::string> ParseJournal(std::string_view bytes, std::size_t& whole);
std::vector<std::string> ParseJournal(std::string_view bytes);
