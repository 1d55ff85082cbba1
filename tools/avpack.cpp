// avpack: builds, lists, verifies and extracts the installer's payload
// archive (see tools/README.md for the manifest format and the folders that
// `extract` writes to).
#include "payload/archive_builder.h"
#include "payload/bzip2_decoder.h"
#include "payload/crc32.h"
#include "payload/folders.h"
#include "platform/forwarding_file_system.h"
#include "platform/machine.h"
#include "platform/memory_registry.h"
#include "payload/payload.h"
#include "support/error.h"

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

// Printed to stderr with exit code 2 on a usage error, and to stdout with exit code 0 for --help
// or -h; the manifest rules it states are the ones pack applies: three tab-separated fields, lines
// starting with '#' skipped, a trailing CR dropped.
const char* const usage_text = "usage:\n"
                               "  avpack pack MANIFEST ARCHIVE   build a bzip2 archive (block size 9) from MANIFEST\n"
                               "  avpack list ARCHIVE            print the table\n"
                               "  avpack verify ARCHIVE          run the installer's validation pass\n"
                               "  avpack extract ARCHIVE ROOT    install every file below ROOT and verify it\n"
                               "\n"
                               "option of pack:\n"
                               "  --root=DIR     read every source at DIR followed by its absolute path (a copy\n"
                               "                 of the files, e.g. stripped programs); the table is the same\n"
                               "\n"
                               "options of verify and extract:\n"
                               "  --threads=N    decode on N threads (default: one per core; 1: the stream filter)\n"
                               "  --phases       (extract) print the time of each phase to stderr\n"
                               "\n"
                               "MANIFEST: UTF-8 text, one entry per line, three fields separated by one tab:\n"
                               "  SOURCE<TAB>DESTINATION<TAB>KIND\n"
                               "  SOURCE       the file to pack; relative paths are relative to the manifest's\n"
                               "               folder. It is recorded relative to that folder, so that the\n"
                               "               archive does not depend on where the files lie; the installer\n"
                               "               uses only its file name.\n"
                               "  DESTINATION  the destination folder, with '\\' separators, usually starting with\n"
                               "               a placeholder: <InstallPath> <SamplePath> <ProgramFiles>\n"
                               "               <ProgramCommon> <CommonData> <UserData> <CommonDocuments>\n"
                               "               <Documents> <CommonDesktop> <Desktop> <WinDir> <System> <Temporary>\n"
                               "  KIND         0..5 or language_module, main_program, uninstaller, data_file,\n"
                               "               sample, temporary_file\n"
                               "  Entries keep the manifest's order. Empty lines and lines starting with '#' are\n"
                               "  ignored; a trailing CR is removed.\n"
                               "\n"
                               "extract maps the placeholders below ROOT: <InstallPath> ROOT/Install,\n"
                               "<Temporary> ROOT/Temp, <SamplePath> ROOT/Users/Public/Desktop/Examples, and the\n"
                               "known folders as ROOT/ProgramData, ROOT/Users/user/AppData/Roaming, ... (README).\n"
                               "On failure it prints 'error: ' and the installer's code text, and exits 1.\n";

// Exit code 2 keeps a command-line mistake apart from code 1, which the commands return when they
// fail.
int usage()
{
    std::fputs(usage_text, stderr);
    return 2;
}

// The conversion goes through fs::path and av::path_to_wide, so it uses whatever narrow encoding
// those apply to paths; wide_to_utf8 takes the reverse route through av::wide_to_path.
std::wstring utf8_to_wide(const std::string& text)
{
    return av::path_to_wide(fs::path(text));
}

std::string wide_to_utf8(const std::wstring& text)
{
    return av::wide_to_path(text).string();
}

// A name maps to its position in the list, so "sample" gives 4; otherwise any string of one to
// nine decimal digits is returned as its value, so "7" gives 7, while "-1", "" and "1234567890"
// give nothing.
std::optional<std::uint32_t> parse_kind(const std::string& text)
{
    static const char* const names[] = {
        "language_module", "main_program", "uninstaller", "data_file", "sample", "temporary_file"};
    for (std::uint32_t i = 0; i < 6; ++i)
        if (text == names[i])
            return i;
    // Nine digits at most keep the value below 1,000,000,000, so std::stoul never throws and the
    // cast to 32 bits never truncates.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text));
}

// Each manifest entry is added to the builder in manifest order, and the whole archive is written
// only after every line has been read; any bad line or unreadable source stops the pack with exit
// code 1 and nothing written.
int pack(const fs::path& manifest, const fs::path& archive, const fs::path& root)
{
    std::ifstream in(manifest.string(), std::ios::binary);
    if (!in) {
        std::cerr << "avpack: cannot read " << manifest << "\n";
        return 1;
    }
    // Sources are recorded relative to the manifest's folder: neither the
    // place of the tree nor that of the build reaches the archive's bytes.
    const fs::path base = fs::absolute(manifest).parent_path().lexically_normal();
    av::archive_builder builder;
    std::string line;
    // number counts every line, skipped ones included, so error messages point at the manifest's
    // real line.
    for (int number = 1; std::getline(in, line); ++number) {
        // Removing the CR lets a manifest with CRLF line ends parse like one with LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        // std::getline yields no empty last field, so "a\tb\t" gives two fields and is rejected,
        // while "a\t\tc" gives an empty destination, which is accepted.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // parse_kind runs only when there are exactly three fields, so fields[2] exists.
        const auto kind = fields.size() == 3 ? parse_kind(fields[2]) : std::nullopt;
        if (fields.size() != 3 || fields[0].empty() || !kind) {
            std::cerr << manifest.string() << ":" << number
                      << ": expected SOURCE<TAB>DESTINATION<TAB>KIND (KIND 0..5 or its name)\n";
            return 1;
        }
        const fs::path written(fields[0]);
        // With the manifest in /m, "bin/a.exe" becomes /m/bin/a.exe; an absolute source is kept
        // but still normalized.
        const fs::path source = (written.is_absolute() ? written : base / written).lexically_normal();
        // relative_path drops the root, so with --root=/s the source /m/bin/a.exe is read from
        // /s/m/bin/a.exe.
        const fs::path read_from = root.empty() ? source : root / source.relative_path();
        try {
            auto& item = builder.add_file(read_from, utf8_to_wide(fields[1]), *kind);
            // The recorded source replaces whatever add_file stored: it is the path relative to
            // the manifest's folder in generic form, so a source outside that folder is recorded
            // with a leading "..".
            item.source_path = utf8_to_wide(source.lexically_relative(base).generic_string());
        } catch (const std::exception& e) {
            std::cerr << manifest.string() << ":" << number << ": cannot read " << read_from.string() << ": "
                      << e.what() << "\n";
            return 1;
        }
    }
    // Written to a temporary name first: a failed pack leaves no archive.
    const fs::path partial = archive.string() + ".partial";
    try {
        {
            // The inner block destroys the stream before the rename, so the file is closed when it
            // is moved.
            std::ofstream out(partial.string(), std::ios::binary | std::ios::trunc);
            if (!out)
                throw std::runtime_error("cannot create " + partial.string());
            builder.write_compressed(out);
            // close() flushes the buffer; a write failing during that flush sets failbit, which
            // the next check catches.
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + partial.string());
        }
        fs::rename(partial, archive);
    } catch (const std::exception& e) {
        // The error_code overload of remove does not throw, so a failed cleanup cannot replace the
        // error being reported.
        boost::system::error_code ignored;
        fs::remove(partial, ignored);
        std::cerr << "avpack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// The archive read as a seekable stream (not mapped: memory stays the same
// whatever the archive's size).
struct archive_file {
    std::ifstream in;

    // Throws std::runtime_error when the file cannot be opened; list, verify and extract let it
    // reach main, which prints it and exits 1.
    explicit archive_file(const fs::path& path)
        : in(path.string(), std::ios::binary)
    {
        if (!in)
            throw std::runtime_error("cannot read " + path.string());
    }
};

// Only errors from reading the table are printed as "error: " with the installer's code text on
// stdout.
int list(const fs::path& path)
{
    archive_file archive(path);
    av::archive_table table;
    try {
        table = av::read_archive_table(archive.in);
    } catch (const std::exception& e) {
        std::cout << "error: " << wide_to_utf8(av::error_code_text(av::error_from_exception(e))) << "\n";
        return 1;
    }
    std::cout << "header_size=" << table.header_size << " entry_count=" << table.records.size()
              << " total=" << table.total << "\n";
    std::size_t index = 0;
    for (const auto& r : table.records) {
        // Eight hex digits plus the terminating zero; %08x pads, so a CRC of 0x1A2B prints as
        // 00001a2b.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", r.crc32);
        // One tab-separated row per record, numbered from 1: index, kind, size, CRC, destination
        // folder, recorded source.
        std::cout << ++index << '\t' << r.kind << '\t' << r.size << '\t' << crc << '\t'
                  << wide_to_utf8(r.destination_dir) << '\t' << wide_to_utf8(r.source_path) << "\n";
    }
    return 0;
}

// Options of verify and extract.
struct run_options {
    // main accepts one to three digits, so 0 to 999.
    unsigned threads = 0;  // 0: one per core
    bool phases = false;
};

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

int verify(const fs::path& path, const run_options& options)
{
    archive_file archive(path);
    // The result is only true or false, so every failure prints the same validation_failed text.
    if (!av::validate_payload(archive.in, options.threads)) {
        std::cout << "error: "
                  << wide_to_utf8(av::error_code_text(av::make_error_code(av::compress_errc::validation_failed)))
                  << "\n";
        return 1;
    }
    return 0;
}

// The machine's files, with the time spent opening and reading files added
// up (the extraction's read-back).
class timed_reading final : public av::platform::forwarding_file_system {
public:
    // The counter is shared by reference with every file this opens, so it must outlive them; in
    // extract it is a local declared before the file system and the machine.
    timed_reading(av::platform::file_system& inner, double& seconds)
        : forwarding_file_system(inner)
        , seconds_(seconds)
    {
    }

    // The time of the open is added even when it fails; on success the file is wrapped so that
    // each of its reads adds to the same counter, and on failure f is left untouched.
    std::error_code open_file(const std::wstring& p, std::unique_ptr<av::platform::input_file>& f) override
    {
        const auto t = clock_type::now();
        std::unique_ptr<av::platform::input_file> opened;
        const std::error_code ec = inner().open_file(p, opened);
        seconds_ += seconds_since(t);
        if (!ec)
            f = std::make_unique<timed_input>(std::move(opened), seconds_);
        return ec;
    }

private:
    class timed_input final : public av::platform::input_file {
    public:
        timed_input(std::unique_ptr<av::platform::input_file> inner, double& seconds)
            : inner_(std::move(inner))
            , seconds_(seconds)
        {
        }
        // Every read is timed, whatever its result.
        std::error_code read(std::span<std::byte> buffer, std::size_t& got) override
        {
            const auto t = clock_type::now();
            const std::error_code ec = inner_->read(buffer, got);
            seconds_ += seconds_since(t);
            return ec;
        }

    private:
        std::unique_ptr<av::platform::input_file> inner_;
        double& seconds_;
    };

    double& seconds_;
};

int extract(const fs::path& path, const fs::path& root_arg, const run_options& options)
{
    // The folder is created first because fs::canonical fails on a path that does not exist.
    fs::create_directories(root_arg);
    // canonical makes the root absolute and resolves links and "..", so every placeholder folder
    // below it is an absolute path.
    const fs::path root = fs::canonical(root_arg);
    // A machine whose known folders lie below the root; the rest is this one's.
    av::platform::rooted_known_folders folders(av::path_to_wide(root), av::path_to_wide(root / "Temp"));
    av::platform::memory_registry registry;
    const av::platform::machine& host = av::platform::system_machine();
    // The read-back is the only reading of files while the payload is
    // extracted: its time is the time spent reading.
    double read_back_seconds = 0;
    timed_reading files(host.files, read_back_seconds);
    // Files, registry and folders are replaced; processes, shell and rights are the host's own.
    const av::platform::machine machine {files, registry, folders, host.processes, host.shell, host.rights};
    archive_file archive(path);
    std::istream& stream = archive.in;

    std::error_code failure;
    std::wstring failed_path;
    const auto start = clock_type::now();
    double validation_seconds = 0;
    // The file phase of a fresh installation: validation first, then every
    // entry installed, except a data file that already exists (kept).
    const auto on_notification = [&](const av::notification& n) {
        using R = av::notification::result;
        // Runs the whole validation pass before any file is written; an invalid payload is thrown
        // from inside the callback as validation_failed, so no entry is installed.
        if (const auto* started = std::get_if<av::notification::started>(&n)) {
            (void)started;
            const auto t = clock_type::now();
            if (!av::validate_payload(stream, options.threads))
                av::throw_compress_error(av::compress_errc::validation_failed);
            // Measured only when validation succeeds.
            validation_seconds = seconds_since(t);
            // clear() resets the end-of-file and failure flags the validation pass left, so that
            // seekg(0) can rewind the stream for the extraction pass.
            stream.clear();
            stream.seekg(0);
        } else if (const auto* file = std::get_if<av::notification::file_started>(&n)) {
            // A data file whose destination already exists is skipped, so an existing data file is
            // kept; every other kind is installed over what is there.
            if (file->entry.kind == static_cast<std::uint32_t>(av::entry_kind::data_file) &&
                fs::exists(file->entry.destination))
                return R::skip;
        } else if (const auto* done = std::get_if<av::notification::file_done>(&n)) {
            std::cout << done->entry.destination.string() << "\n";
        } else if (const auto* failed = std::get_if<av::notification::failed>(&n)) {
            // The code and path of the failure are kept for the message printed after
            // extract_payload returns.
            failure = failed->code;
            failed_path = failed->path;
        }
        // Every notification not handled above lets the installation go on.
        return R::proceed;
    };
    // The installation folder is ROOT/Install and the temporary folder ROOT/Temp; "Examples" is
    // passed as the sample folder's name.
    const bool ok = av::extract_payload(stream, machine, av::path_to_wide(root / "Install"), L"Examples",
        av::path_to_wide(root / "Temp"), on_notification, {}, options.threads);
    if (options.phases) {
        // The extraction pass is the total minus the validation pass; the read-back time counts
        // every open and read made through files.
        const double total = seconds_since(start);
        std::fprintf(stderr,
            "phases: validation pass %.3f s; extraction pass %.3f s, of which reading back %.3f s; "
            "%u decoding threads\n",
            validation_seconds, total - validation_seconds, read_back_seconds, av::decoding_threads(options.threads));
    }
    if (!ok) {
        std::cout << "error: " << wide_to_utf8(av::error_code_text(failure)) << "\n";
        // The path goes to stderr only when a failure notification reported one.
        if (!failed_path.empty())
            std::cerr << "avpack: failed at " << wide_to_utf8(failed_path) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Options may appear anywhere on the command line; every other argument is positional, and args[0]
// is the command.
int main(int argc, char** argv)
{
    std::vector<std::string> args;
    run_options options;
    fs::path root;  // pack: where the sources are read
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // rfind at position 0 is a prefix test.
        if (arg.rfind("--threads=", 0) == 0) {
            const std::string n = arg.substr(10);
            // One to three digits only, so std::stoul cannot throw; "--threads=" or
            // "--threads=1000" prints the usage text and exits 2.
            if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
                return usage();
            options.threads = static_cast<unsigned>(std::stoul(n));
        } else if (arg == "--phases") {
            options.phases = true;
        } else if (arg.rfind("--root=", 0) == 0 && arg.size() > 7) {
            // A relative root is made absolute against the current folder.
            root = fs::absolute(arg.substr(7));
        } else {
            args.push_back(arg);
        }
    }
    // With no arguments the usage text goes to stderr with exit code 2; --help or -h sends it to
    // stdout with exit code 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(usage_text, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // Catches what escapes the commands, such as archive_file's open failure and filesystem errors
    // in extract, and reports it as "avpack: " followed by the message.
    try {
        if (args[0] == "pack" && args.size() == 3)
            return pack(args[1], args[2], root);
        if (args[0] == "list" && args.size() == 2)
            return list(args[1]);
        if (args[0] == "verify" && args.size() == 2)
            return verify(args[1], options);
        if (args[0] == "extract" && args.size() == 3)
            return extract(args[1], args[2], options);
    } catch (const std::exception& e) {
        std::cerr << "avpack: " << e.what() << "\n";
        return 1;
    }
    // An unknown command or a wrong number of arguments ends here.
    return usage();
}
