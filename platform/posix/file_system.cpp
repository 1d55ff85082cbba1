// The Linux file system behind the seam: plain POSIX files. Windows rules that
// the installer depends on are kept: a read-only file (no owner write bit)
// cannot be deleted or replaced, even by root; a move does not replace an
// existing target; errno values are reported as the matching Windows codes.
// Only absolute paths ("/...") are taken, so that a path the installer failed
// to complete cannot land in the current folder of a test or a tool.
#include "platform/file_system.h"
#include "support/text.h"

#include "platform/win_error.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace av::platform {
namespace {

// Maps errno to the Windows code the installer expects. `not_found` picks the code for ENOENT:
// file_not_found by default, path_not_found where a missing name means a missing parent folder
// (creating files and folders, renaming, listing). 0 gives an empty code, and any errno not listed
// falls back to write_fault.
std::error_code from_errno(int error, int not_found = win_error::file_not_found)
{
    switch (error) {
    case 0:
        return {};
    case ENOENT:
        return win_error::make(not_found);
    case ENOTDIR:
        return win_error::make(win_error::path_not_found);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return win_error::make(win_error::access_denied);
    case EEXIST:
        return win_error::make(win_error::already_exists);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return win_error::make(win_error::disk_full);
    case ENOTEMPTY:
        return win_error::make(win_error::dir_not_empty);
    case EBUSY:
    case ETXTBSY:
        return win_error::make(win_error::sharing_violation);
    case ENAMETOOLONG:
        return win_error::make(win_error::filename_too_long);
    case EINVAL:
        return win_error::make(win_error::invalid_parameter);
    case ENOMEM:
        return win_error::make(win_error::not_enough_memory);
    case EBADF:
        return win_error::make(win_error::invalid_handle);
    default:
        return win_error::make(win_error::write_fault);
    }
}

// File names are UTF-8 of the wide text on Linux.
std::string to_native(const std::wstring& path)
{
    return av::details::utf8_from_wide(path);
}

// `from` is checked first, so when both paths are refused the caller gets the code for the source.
std::error_code check_absolute_pair(const std::wstring& from, const std::wstring& to)
{
    if (const std::error_code refused = check_absolute(from))
        return refused;
    return check_absolute(to);
}

// Only the owner's write bit counts, and the callers test it themselves instead of leaving it to
// the kernel, so a read-only file is refused even for root, who could otherwise write or delete
// it.
bool read_only(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

// The sharing of Windows between the files this seam opens: a writer holds
// its file exclusively, readers share theirs. Another open that conflicts
// fails with sharing_violation, and the descriptor is closed.
std::error_code share(int fd, bool exclusive)
{
    // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK instead of waiting. On
    // failure the descriptor is closed here, so the caller must not close it again or keep using
    // it.
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return {};
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? win_error::make(win_error::sharing_violation) : from_errno(error);
}

class posix_output_file final : public output_file {
public:
    explicit posix_output_file(int fd)
        : fd_(fd)
    {
    }
    ~posix_output_file() override { close(); }

    // Loops until every byte is written: an EINTR is retried, and a write that makes no progress
    // (0 bytes) is reported as disk_full, so the caller never sees a short write succeed.
    std::error_code write(std::span<const std::byte> data) override
    {
        if (fd_ < 0)
            return win_error::make(win_error::invalid_handle);
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return from_errno(errno);
            }
            if (n == 0)
                return win_error::make(win_error::disk_full);
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    std::error_code flush() override
    {
        if (fd_ < 0)
            return win_error::make(win_error::invalid_handle);
        return ::fdatasync(fd_) == 0 ? std::error_code {} : from_errno(errno);
    }

    // The off_t cast is checked both ways so that a size that does not fit comes back as
    // invalid_parameter instead of being truncated. After ftruncate the offset is moved to the new
    // end with lseek, so the next write starts there and not at the old position.
    std::error_code set_end(std::uint64_t size) override
    {
        if (fd_ < 0)
            return win_error::make(win_error::invalid_handle);
        const off_t end = static_cast<off_t>(size);
        if (end < 0 || static_cast<std::uint64_t>(end) != size)
            return win_error::make(win_error::invalid_parameter);
        if (::ftruncate(fd_, end) != 0 || ::lseek(fd_, end, SEEK_SET) < 0)
            return from_errno(errno);
        return {};
    }

    // `fd_` is set to -1 whether or not ::close succeeds, so a second close, the destructor's
    // included, returns an empty code and never closes the number again.
    std::error_code close() override
    {
        if (fd_ < 0)
            return {};
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? std::error_code {} : from_errno(errno);
    }

private:
    int fd_;
};

class posix_input_file final : public input_file {
public:
    explicit posix_input_file(int fd)
        : fd_(fd)
    {
    }
    ~posix_input_file() override { ::close(fd_); }

    // An EINTR is retried. At the end of the file `got` is 0 with an empty code. On error `got` is
    // also set to 0, so it is never left holding an old value.
    std::error_code read(std::span<std::byte> buffer, std::size_t& got) override
    {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                got = 0;
                return from_errno(errno);
            }
            got = static_cast<std::size_t>(n);
            return {};
        }
    }

private:
    int fd_;
};

class posix_file_system final : public file_system {
public:
    // ::stat follows symbolic links. A folder reads back as attr_directory alone, and a file as
    // attr_readonly or attr_normal, based only on the owner's write bit.
    std::error_code get_attributes(const std::wstring& path, std::uint32_t& attributes) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        struct stat st { };
        if (::stat(to_native(path).c_str(), &st) != 0)
            return from_errno(errno);
        if (S_ISDIR(st.st_mode))
            attributes = attr_directory;
        else
            attributes = read_only(st) ? attr_readonly : attr_normal;
        return {};
    }

    std::error_code set_attributes(const std::wstring& path, std::uint32_t attributes) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        const std::string native = to_native(path);
        struct stat st { };
        if (::stat(native.c_str(), &st) != 0)
            return from_errno(errno);
        // Keeps the permission, setuid, setgid and sticky bits (07777) and drops the file-type
        // bits, which chmod does not take.
        mode_t mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode))
            return {};  // folders keep their permissions, as Windows ignores read-only on them
        // Setting read-only clears the owner, group and other write bits, while clearing it gives
        // back only the owner's. A file at 0664 set read-only becomes 0444, and cleared again
        // becomes 0644.
        if (attributes & attr_readonly)
            mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
        else
            mode |= S_IWUSR;
        if (::chmod(native.c_str(), mode) != 0)
            return from_errno(errno);
        return {};
    }

    // The target is opened with 0600 and gets the source's mode bits only after the data is in, so
    // a read-only source does not block its own copy from being written. On any failure the target
    // is unlinked.
    std::error_code copy_file(const std::wstring& from, const std::wstring& to, bool overwrite) override
    {
        if (const std::error_code refused = check_absolute_pair(from, to))
            return refused;
        const std::string source = to_native(from);
        const std::string target = to_native(to);
        struct stat st { };
        if (::stat(source.c_str(), &st) != 0)
            return from_errno(errno);
        // A folder cannot be copied: it answers access_denied before any target is touched.
        if (S_ISDIR(st.st_mode))
            return win_error::make(win_error::access_denied);
        struct stat existing { };
        if (::stat(target.c_str(), &existing) == 0) {
            if (!overwrite)
                return win_error::make(win_error::file_exists);
            if (S_ISDIR(existing.st_mode) || read_only(existing))
                return win_error::make(win_error::access_denied);
        }
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return from_errno(errno);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) {
            const int error = errno;
            ::close(in);
            // Here ENOENT means the target's folder is missing, so it is reported as
            // path_not_found, as CopyFileW reports it.
            return from_errno(error, win_error::path_not_found);
        }
        posix_output_file writer(out);
        std::error_code ec;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ec = from_errno(errno);
                break;
            }
            if (n == 0)
                break;
            ec = writer.write(std::as_bytes(std::span<const char>(buffer, static_cast<std::size_t>(n))));
            if (ec)
                break;
        }
        ::close(in);
        // A close error is reported only when nothing failed earlier, so the first failure is the
        // one the caller sees.
        const std::error_code closed = writer.close();
        if (!ec)
            ec = closed;
        if (!ec && ::chmod(target.c_str(), st.st_mode & 07777) != 0)
            ec = from_errno(errno);
        if (ec)
            ::unlink(target.c_str());
        return ec;
    }

    std::error_code move_file(const std::wstring& from, const std::wstring& to) override
    {
        if (const std::error_code refused = check_absolute_pair(from, to))
            return refused;
        const std::string source = to_native(from);
        const std::string target = to_native(to);
        struct stat st { };
        // lstat is used so that a symbolic link is moved as the link itself. A target that exists
        // in any form, a dangling link included, gives already_exists, so rename never replaces
        // anything.
        if (::lstat(source.c_str(), &st) != 0)
            return from_errno(errno);
        if (::lstat(target.c_str(), &st) == 0)
            return win_error::make(win_error::already_exists);
        if (::rename(source.c_str(), target.c_str()) == 0)
            return {};
        // EXDEV means the source and target are on different volumes. Any other failure is mapped
        // with path_not_found for ENOENT.
        if (errno != EXDEV)
            return from_errno(errno, win_error::path_not_found);
        // Another volume: copy, then delete the source, as MoveFileW does.
        if (const std::error_code ec = copy_file(from, to, false))
            return ec;
        // If the source cannot be removed after the copy, the copy is unlinked, so the move leaves
        // only the source in place.
        if (::unlink(source.c_str()) != 0) {
            const int error = errno;
            ::unlink(target.c_str());
            return from_errno(error);
        }
        return {};
    }

    std::error_code delete_file(const std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        const std::string native = to_native(path);
        struct stat st { };
        if (::lstat(native.c_str(), &st) != 0)
            return from_errno(errno);
        // A folder and a read-only file are both refused with access_denied. The bit is checked
        // here because unlink itself only needs write access to the parent folder.
        if (S_ISDIR(st.st_mode) || read_only(st))
            return win_error::make(win_error::access_denied);
        if (::unlink(native.c_str()) != 0)
            return from_errno(errno);
        return {};
    }

    // The modes 0755 and 0700 are further reduced by the process umask. An existing folder gives
    // already_exists, and a missing parent gives path_not_found.
    std::error_code create_folder(const std::wstring& path) override { return make_folder(path, 0755); }

    std::error_code create_protected_folder(const std::wstring& path) override { return make_folder(path, 0700); }

    std::error_code remove_folder(const std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        if (::rmdir(to_native(path).c_str()) != 0)
            return errno == ENOTDIR ? win_error::make(win_error::directory) : from_errno(errno);
        return {};
    }

    void notify_folder_created(const std::wstring&) override { }

    std::error_code temp_file_name(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) override
    {
        if (const std::error_code refused = check_absolute(folder))
            return refused;
        // As GetTempFileNameW: up to three characters of the prefix, four hex
        // digits, ".tmp"; the first free number from a varying start.
        std::wstring base = folder;
        if (!base.empty() && base.back() != L'/' && base.back() != L'\\')
            base.push_back(L'/');
        base += prefix.substr(0, 3);
        struct timespec now { };
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The start mixes the clock's nanoseconds with the process id, so runs that happen at the
        // same time tend to search from different numbers.
        const unsigned start = static_cast<unsigned>(now.tv_nsec ^ ::getpid());
        for (unsigned i = 0; i < 0x10000; ++i) {
            // Numbers wrap within 16 bits and 0 is skipped. A start of 0xFFFE tries 0xFFFE, 0xFFFF
            // and then 1. After all 65535 nonzero numbers are taken, the call answers file_exists.
            unsigned unique = (start + i) & 0xFFFF;
            if (unique == 0)
                continue;
            wchar_t hex[8];
            // "%X" has no width, so the name carries one to four digits: 26 gives "1A".
            std::swprintf(hex, 8, L"%X", unique);
            const std::wstring candidate = base + hex + L".tmp";
            // O_EXCL makes creation the test for uniqueness. A name that already exists gives
            // EEXIST and the next number is tried, while any other error stops the search at once.
            const int fd = ::open(to_native(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
                path = candidate;
                return {};
            }
            if (errno != EEXIST)
                return from_errno(errno, win_error::directory);
        }
        return win_error::make(win_error::file_exists);
    }

    std::error_code create_file(const std::wstring& path, std::unique_ptr<output_file>& file) override
    {
        // Opened without truncating, so that a file another writer holds is
        // refused before anything of it is lost.
        int fd = -1;
        if (const std::error_code ec = open_for_writing(path, O_CREAT, win_error::path_not_found, fd))
            return ec;
        if (::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            return from_errno(error);
        }
        // Ownership of the descriptor passes to the output_file, which closes it when it is
        // destroyed.
        file = std::make_unique<posix_output_file>(fd);
        return {};
    }

    std::error_code append_file(const std::wstring& path, std::unique_ptr<output_file>& file) override
    {
        int fd = -1;
        // No O_CREAT, so a missing file fails with file_not_found. O_APPEND keeps every write at
        // the current end.
        if (const std::error_code ec = open_for_writing(path, O_APPEND, win_error::file_not_found, fd))
            return ec;
        file = std::make_unique<posix_output_file>(fd);
        return {};
    }

    std::error_code list_folder(const std::wstring& folder, std::vector<std::wstring>& names) override
    {
        if (const std::error_code refused = check_absolute(folder))
            return refused;
        DIR* dir = ::opendir(to_native(folder).c_str());
        if (dir == nullptr)
            return from_errno(errno, win_error::path_not_found);
        // The deleter closes the folder on every return. `names` is cleared only after opendir
        // succeeds, so a failed call leaves it as it was. Names come in readdir order, not sorted.
        const std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, ::closedir);
        names.clear();
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name != "." && name != "..")
                names.push_back(av::details::wide_from_utf8(name));
        }
        return {};
    }

    std::error_code open_file(const std::wstring& path, std::unique_ptr<input_file>& file) override
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        const std::string native = to_native(path);
        const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return from_errno(errno);
        struct stat st { };
        // On Linux a folder can be opened read-only, so it is turned away here with access_denied,
        // as Windows would refuse it.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            return win_error::make(win_error::access_denied);
        }
        // A shared lock lets other readers in but conflicts with a writer's exclusive lock, which
        // gives sharing_violation. On failure share has already closed `fd`.
        if (const std::error_code refused = share(fd, false))
            return refused;
        file = std::make_unique<posix_input_file>(fd);
        return {};
    }

private:
    static std::error_code make_folder(const std::wstring& path, mode_t mode)
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        if (::mkdir(to_native(path).c_str(), mode) != 0)
            return from_errno(errno, win_error::path_not_found);
        return {};
    }

    // Opens a file for writing with `flags` added to O_WRONLY, held exclusively
    // as Windows holds a file opened without sharing; a folder or a read-only
    // file is refused as Windows refuses it. `missing` is the error of a
    // missing path.
    static std::error_code open_for_writing(const std::wstring& path, int flags, int missing, int& fd)
    {
        if (const std::error_code refused = check_absolute(path))
            return refused;
        const std::string native = to_native(path);
        struct stat st { };
        // If the path does not exist, the stat fails and the open below decides: it creates the
        // file with O_CREAT, or it fails with `missing`.
        if (::stat(native.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || read_only(st)))
            return win_error::make(win_error::access_denied);
        fd = ::open(native.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
        if (fd < 0)
            return from_errno(errno, missing);
        // When the lock fails, `fd` still holds the number of a descriptor that share has already
        // closed, so callers return the error without using `fd`.
        return share(fd, true);
    }
};

}  // namespace

bool is_absolute_path(std::wstring_view path) noexcept
{
    return !path.empty() && path.front() == L'/';
}

file_system& system_file_system()
{
    // A function-local static is built once, on first use, and that first use is thread-safe in
    // C++, so every caller shares the same stateless instance.
    static posix_file_system instance;
    return instance;
}

}  // namespace av::platform
