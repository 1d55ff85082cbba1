// The Windows file system behind the seam: the kernel's file functions and the
// shell's change notice, with the codes GetLastError gives. A path that is not
// absolute is refused before the kernel sees it: Windows would resolve it
// against the process's current folder.
#include "platform/file_system.h"
#include "platform/elevated_state.h"

#include "platform/win_error.h"

#include <algorithm>

#include <windows.h>
#include <shlobj.h>

namespace av::platform {
namespace {

// Turns the thread's last Windows error into an error_code. A code of zero becomes write_fault: an
// error_code of value zero tests as false, so a failed call that left no last error would
// otherwise look like success.
std::error_code last_error()
{
    const DWORD code = ::GetLastError();
    return win_error::make(code == 0 ? win_error::write_fault : static_cast<int>(code));
}

// Owns one kernel handle and closes it when destroyed. Copying is deleted so that two owners never
// close the same handle. INVALID_HANDLE_VALUE marks the empty state, which is also what
// CreateFileW returns on failure.
class handle_owner {
public:
    explicit handle_owner(HANDLE h)
        : h_(h)
    {
    }
    handle_owner(const handle_owner&) = delete;
    handle_owner& operator=(const handle_owner&) = delete;
    ~handle_owner() { reset(); }
    HANDLE get() const { return h_; }
    // Closes the handle once and leaves the owner empty, so a later call or the destructor does
    // nothing and reports true. It returns false only when CloseHandle fails, and the last error
    // still holds the reason for last_error.
    bool reset()
    {
        if (h_ == INVALID_HANDLE_VALUE)
            return true;
        const BOOL ok = ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }

private:
    HANDLE h_;
};

// After close the handle is empty, so write, flush and set_end report invalid_handle instead of
// using a closed handle.
class win32_output_file final : public output_file {
public:
    explicit win32_output_file(HANDLE h)
        : handle_(h)
    {
    }

    std::error_code write(std::span<const std::byte> data) override
    {
        if (handle_.get() == INVALID_HANDLE_VALUE)
            return win_error::make(win_error::invalid_handle);
        std::size_t done = 0;
        while (done < data.size()) {
            // WriteFile takes a DWORD length, so a large span is written in pieces of at most 1
            // GiB. A 3.5 GiB span becomes writes of 1, 1, 1 and 0.5 GiB. A partial write only
            // moves done forward, and the loop asks for the rest.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(handle_.get(), data.data() + done, chunk, &written, nullptr))
                return last_error();
            // A successful write of zero bytes would make the loop spin forever, so it is reported
            // as disk_full.
            if (written == 0)
                return win_error::make(win_error::disk_full);
            done += written;
        }
        return {};
    }

    std::error_code flush() override
    {
        if (handle_.get() == INVALID_HANDLE_VALUE)
            return win_error::make(win_error::invalid_handle);
        return ::FlushFileBuffers(handle_.get()) ? std::error_code {} : last_error();
    }

    // Moves the file pointer to size and makes that the end of the file, cutting or growing it.
    // Later writes continue from size.
    std::error_code set_end(std::uint64_t size) override
    {
        if (handle_.get() == INVALID_HANDLE_VALUE)
            return win_error::make(win_error::invalid_handle);
        LARGE_INTEGER end {};
        end.QuadPart = static_cast<LONGLONG>(size);
        // A size above the largest LONGLONG turns negative in the cast (2^63 does) and is refused
        // before the kernel sees it.
        if (end.QuadPart < 0)
            return win_error::make(win_error::invalid_parameter);
        return ::SetFilePointerEx(handle_.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle_.get())
            ? std::error_code {}
            : last_error();
    }

    // Closing twice is allowed: the second call finds the handle empty and reports success. A
    // failed CloseHandle is reported once only, because the handle is dropped either way.
    std::error_code close() override
    {
        if (handle_.get() == INVALID_HANDLE_VALUE)
            return {};
        return handle_.reset() ? std::error_code {} : last_error();
    }

private:
    handle_owner handle_;
};

class win32_input_file final : public input_file {
public:
    explicit win32_input_file(HANDLE h)
        : handle_(h)
    {
    }

    // Reads at most 1 GiB per call, because ReadFile takes a DWORD length. got may be smaller than
    // the buffer and is zero at end of file, so callers loop. On failure got is set to zero.
    std::error_code read(std::span<std::byte> buffer, std::size_t& got) override
    {
        DWORD read = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
        if (!::ReadFile(handle_.get(), buffer.data(), size, &read, nullptr)) {
            got = 0;
            return last_error();
        }
        got = read;
        return {};
    }

private:
    handle_owner handle_;
};

// Every path handed to the kernel is first checked by check_absolute, and a refusal is returned
// unchanged. Otherwise each method reports the kernel's result through last_error.
class win32_file_system final : public file_system {
public:
    std::error_code get_attributes(const std::wstring& path, std::uint32_t& attributes) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        const DWORD value = ::GetFileAttributesW(path.c_str());
        if (value == INVALID_FILE_ATTRIBUTES)
            return last_error();
        attributes = value;
        return {};
    }

    std::error_code set_attributes(const std::wstring& path, std::uint32_t attributes) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        return ::SetFileAttributesW(path.c_str(), attributes) ? std::error_code {} : last_error();
    }

    std::error_code copy_file(const std::wstring& from, const std::wstring& to, bool overwrite) override
    {
        if (const std::error_code refused = check_absolute(from))
            return refused;
        if (const std::error_code refused = check_absolute(to))
            return refused;
        // CopyFileW's third argument asks it to fail when the target exists, so it is the inverse
        // of overwrite.
        return ::CopyFileW(from.c_str(), to.c_str(), overwrite ? FALSE : TRUE) ? std::error_code {} : last_error();
    }

    std::error_code move_file(const std::wstring& from, const std::wstring& to) override
    {
        if (const std::error_code refused = check_absolute(from))
            return refused;
        if (const std::error_code refused = check_absolute(to))
            return refused;
        return ::MoveFileW(from.c_str(), to.c_str()) ? std::error_code {} : last_error();
    }

    std::error_code delete_file(const std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        return ::DeleteFileW(path.c_str()) ? std::error_code {} : last_error();
    }

    std::error_code create_folder(const std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        return ::CreateDirectoryW(path.c_str(), nullptr) ? std::error_code {} : last_error();
    }

    std::error_code create_protected_folder(const std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        // The vector keeps the descriptor bytes alive while CreateDirectoryW reads them through
        // the attributes.
        std::vector<std::uint8_t> descriptor = protected_folder_descriptor();
        SECURITY_ATTRIBUTES attributes {sizeof(attributes), descriptor.data(), FALSE};
        return ::CreateDirectoryW(path.c_str(), &attributes) ? std::error_code {} : last_error();
    }

    std::error_code remove_folder(const std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        return ::RemoveDirectoryW(path.c_str()) ? std::error_code {} : last_error();
    }

    void notify_folder_created(const std::wstring& path) override
    {
        ::SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW, path.c_str(), nullptr);
    }

    std::error_code temp_file_name(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(folder))
            return refused;
        // GetTempFileNameW fills a buffer of MAX_PATH characters. With a unique number of 0 it
        // also creates the empty file, so the name is taken when the call returns.
        wchar_t buffer[MAX_PATH] = {};
        if (!::GetTempFileNameW(folder.c_str(), prefix.c_str(), 0, buffer))
            return last_error();
        path = buffer;
        return {};
    }

    std::error_code create_file(const std::wstring& path, std::unique_ptr<output_file>& file) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        // Share mode 0 keeps every other opener out while the file is written. CREATE_ALWAYS
        // empties a file that already exists.
        const HANDLE h =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return last_error();
        file = std::make_unique<win32_output_file>(h);
        return {};
    }

    std::error_code open_file(const std::wstring& path, std::unique_ptr<input_file>& file) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        // Other readers may open the file at the same time, but no writer can. OPEN_EXISTING makes
        // a missing file an error rather than creating it.
        const HANDLE h = ::CreateFileW(
            path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return last_error();
        file = std::make_unique<win32_input_file>(h);
        return {};
    }

    std::error_code append_file(const std::wstring& path, std::unique_ptr<output_file>& file) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        // Written at its end through the file pointer rather than opened for
        // appending only: set_end needs the right to write anywhere.
        const HANDLE h =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return last_error();
        // The owner is made before the seek, so a failing seek closes the handle when opened goes
        // out of scope. file is set only on success.
        auto opened = std::make_unique<win32_output_file>(h);
        if (!::SetFilePointerEx(h, LARGE_INTEGER {}, nullptr, FILE_END))
            return last_error();
        file = std::move(opened);
        return {};
    }

    std::error_code list_folder(const std::wstring& folder, std::vector<std::wstring>& names) override
    {
        if (const std::error_code refused = check_absolute(folder))
            return refused;
        // The folder becomes a search pattern: "C:\data" and "C:\data\" both give "C:\data\*".
        std::wstring pattern = folder;
        if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
            pattern.push_back(L'\\');
        pattern.push_back(L'*');
        WIN32_FIND_DATAW found {};
        const HANDLE h = ::FindFirstFileW(pattern.c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return last_error();
        // FindClose runs when owner is destroyed, including when push_back throws. names is
        // cleared only after the search has opened, so on failure the caller's list is left
        // untouched.
        const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> owner(h, ::FindClose);
        names.clear();
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (::FindNextFileW(h, &found));
        // The loop ends when FindNextFileW fails. ERROR_NO_MORE_FILES is the normal end; any other
        // code is an error, and names then holds only the entries read so far.
        return ::GetLastError() == ERROR_NO_MORE_FILES ? std::error_code {} : last_error();
    }
};

bool is_separator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

}  // namespace

// Accepts a drive path with a separator, such as "C:\x", or a share path, such as "\\server\x".
// "C:x" and "\x" depend on the current drive or folder, so they are refused. "\\\x" is refused
// because its third character is a separator.
bool is_absolute_path(std::wstring_view path) noexcept
{
    const bool drive = path.size() >= 3 &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
        is_separator(path[2]);
    const bool share = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]);
    return drive || share;
}

// One file system serves the whole process. It is built on first use, exactly once, even when
// threads call this at the same time.
file_system& system_file_system()
{
    static win32_file_system instance;
    return instance;
}

}  // namespace av::platform
