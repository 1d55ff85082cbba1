// A file system that hands every call to another one: the base of wrappers
// that change one or two calls (timing reads, flushing no further than the
// page cache) and leave the others as they are.
#pragma once

#include "platform/file_system.h"

namespace av::platform {

// Every call is handed unchanged to `inner`, with the same arguments and the same answer, so a
// class derived from this one overrides only the calls it wants to change and inherits plain
// forwarding for the rest, notify_folder_created included.
class forwarding_file_system : public file_system {
public:
    // Only a reference is kept, not ownership: the wrapped file system must outlive this object
    // and every object derived from it.
    explicit forwarding_file_system(file_system& inner)
        : inner_(inner)
    {
    }

    std::error_code get_attributes(const std::wstring& path, std::uint32_t& attributes) override
    {
        return inner_.get_attributes(path, attributes);
    }
    std::error_code set_attributes(const std::wstring& path, std::uint32_t attributes) override
    {
        return inner_.set_attributes(path, attributes);
    }
    std::error_code copy_file(const std::wstring& from, const std::wstring& to, bool overwrite) override
    {
        return inner_.copy_file(from, to, overwrite);
    }
    std::error_code move_file(const std::wstring& from, const std::wstring& to) override
    {
        return inner_.move_file(from, to);
    }
    std::error_code delete_file(const std::wstring& path) override { return inner_.delete_file(path); }
    std::error_code create_folder(const std::wstring& path) override { return inner_.create_folder(path); }
    std::error_code create_protected_folder(const std::wstring& path) override
    {
        return inner_.create_protected_folder(path);
    }
    std::error_code remove_folder(const std::wstring& path) override { return inner_.remove_folder(path); }
    void notify_folder_created(const std::wstring& path) override { inner_.notify_folder_created(path); }
    std::error_code temp_file_name(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) override
    {
        return inner_.temp_file_name(folder, prefix, path);
    }
    // The output_file comes from the inner file system as it is, so a derived class that wants to
    // change how files behave must override this call and wrap the file it gets back.
    std::error_code create_file(const std::wstring& path, std::unique_ptr<output_file>& file) override
    {
        return inner_.create_file(path, file);
    }
    std::error_code open_file(const std::wstring& path, std::unique_ptr<input_file>& file) override
    {
        return inner_.open_file(path, file);
    }
    std::error_code append_file(const std::wstring& path, std::unique_ptr<output_file>& file) override
    {
        return inner_.append_file(path, file);
    }
    std::error_code list_folder(const std::wstring& folder, std::vector<std::wstring>& names) override
    {
        return inner_.list_folder(folder, names);
    }

protected:
    // Lets a derived override reach the wrapped file system, for example to do its own work and
    // then forward the call, since `inner_` itself is private.
    file_system& inner() { return inner_; }

private:
    file_system& inner_;
};

}  // namespace av::platform
