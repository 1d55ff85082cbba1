// A whole machine for the installation run inside a test's scratch folder:
// the known folders laid out below it (and created, as Windows has them), its
// temporary folder, an in-memory registry, the real files (flushed no further
// than the page cache), links as files, a stand-in for the product's
// registration run that records its command line and answers -10, and an
// administrator. `faulty` wraps all of it with the test's fault plan.
#pragma once

#include "platform/fault_injection.h"
#include "platform/forwarding_file_system.h"
#include "platform/memory_registry.h"
#include "tests/platform/scratch.h"

#include <vector>

namespace av::test {

class recording_processes final : public platform::processes {
public:
    std::vector<std::wstring> command_lines;
    std::uint32_t exit_code = 0xFFFFFFF6u;  // -10: the product registered itself
    std::error_code run_and_wait(const std::wstring& command_line, const std::wstring&, std::uint32_t& code) override
    {
        command_lines.push_back(command_line);
        code = exit_code;
        return {};
    }
};

class answering_rights final : public platform::access_rights {
public:
    bool administrator = true;
    std::vector<std::wstring> granted;
    bool is_administrator() override { return administrator; }
    bool grant_users_access(const std::wstring& path, std::uint32_t, std::uint32_t) override
    {
        granted.push_back(path);
        return platform::is_absolute_path(path);
    }
    bool set_privilege(const std::wstring&, bool) override { return true; }
};

// The machine's files, except that a flush goes no further than the page
// cache: these tests stop a run through the fault plan, never by cutting the
// power, so nothing written is ever lost and a durable flush would only cost
// time. The calls and their order are the same (a flush is still counted by
// the plan and can be failed or stopped at).
class cached_files final : public platform::forwarding_file_system {
public:
    cached_files()
        : forwarding_file_system(platform::system_file_system())
    {
    }
    std::error_code create_file(const std::wstring& path, std::unique_ptr<platform::output_file>& file) override
    {
        return cached(inner().create_file(path, file), file);
    }
    std::error_code append_file(const std::wstring& path, std::unique_ptr<platform::output_file>& file) override
    {
        return cached(inner().append_file(path, file), file);
    }

private:
    class cached_output final : public platform::output_file {
    public:
        explicit cached_output(std::unique_ptr<platform::output_file> inner)
            : inner_(std::move(inner))
        {
        }
        std::error_code write(std::span<const std::byte> data) override { return inner_->write(data); }
        std::error_code flush() override { return {}; }
        std::error_code set_end(std::uint64_t size) override { return inner_->set_end(size); }
        std::error_code close() override { return inner_->close(); }

    private:
        std::unique_ptr<platform::output_file> inner_;
    };
    static std::error_code cached(std::error_code ec, std::unique_ptr<platform::output_file>& file)
    {
        if (!ec)
            file = std::make_unique<cached_output>(std::move(file));
        return ec;
    }
};

class run_machine {
public:
    explicit run_machine(const std::wstring& root)
        : folders(root, join(root, L"Temp"))
        , links(platform::system_file_system())
    {
        platform::file_system& fs = platform::system_file_system();
        (void)platform::create_folder_tree(fs, join(root, L"Temp"));
        for (const int id : {platform::csidl::windows, platform::csidl::program_files, platform::csidl::common_appdata, platform::csidl::appdata,
                 platform::csidl::common_desktop, platform::csidl::desktop_directory, platform::csidl::common_programs,
                 platform::csidl::programs}) {
            std::wstring path;
            if (!folders.folder(id, path))
                (void)platform::create_folder_tree(fs, path);
        }
        // The program list, as every Windows machine has it.
        std::unique_ptr<platform::registry_key> key;
        bool created = false;
        (void)platform::create_key(registry, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
            platform::key_access::all, key, created);
    }
    run_machine(const run_machine&) = delete;
    run_machine& operator=(const run_machine&) = delete;

    std::wstring folder(int csidl)
    {
        std::wstring path;
        (void)folders.folder(csidl, path);
        return path;
    }

    cached_files files;
    platform::memory_registry registry;
    platform::rooted_known_folders folders;
    platform::file_shell_links links;
    recording_processes processes;
    answering_rights rights;
    const platform::machine machine {files, registry, folders, processes, links, rights};
    platform::fault_plan plan;
    platform::faulty_machine faulty {machine, plan};
};

}  // namespace av::test
