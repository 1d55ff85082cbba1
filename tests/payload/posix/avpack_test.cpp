// avpack end to end: the tool built next to the test program, driven as a
// release engineer drives it.
#include "payload/payload_fixture.h"

#include "payload/crc32.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;

// The exit code is the tool's exit status, or -1 when popen fails or the tool does not end through
// a normal exit. out holds only standard output, because the command sends standard error to
// /dev/null.
struct run_result {
    int exit_code;
    std::string out;
};

// Each test writes its product below m_root, which comes from ScratchFolder, and drives the built
// avpack binary through a shell, one command per call.
class Avpack : public av_test::ScratchFolder {
protected:
    // Reads /proc/self/exe to find the running test program, so avpack must sit in the same folder
    // as the test program and /proc must be present.
    static fs::path tool() { return fs::read_symlink("/proc/self/exe").parent_path() / "avpack"; }

    run_result avpack(const std::string& arguments)
    {
        // The tool's path is single-quoted for the shell. The arguments go in as written, so
        // callers quote their paths with q. Standard error is dropped, which leaves out with only
        // the printed tables and "error: N" lines.
        const std::string command = "'" + tool().string() + "' " + arguments + " 2>/dev/null";
        run_result result {-1, {}};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return result;
        char buffer[4096];
        // Reads until fread returns 0, gathering all output before pclose waits for the child.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            result.out.append(buffer, n);
        const int status = ::pclose(pipe);
        // pclose gives a wait status, not an exit code. WEXITSTATUS is taken only when WIFEXITED
        // holds, so a tool killed by a signal reads as -1.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // Single quotes keep names such as "Stock data.dat" or "Arvell & Divizere" as one shell word.
    std::string q(const fs::path& p) const { return "'" + p.string() + "'"; }

    // Formats the CRC as eight zero-padded lowercase hex digits, the form of the CRC column in
    // `avpack list`. For example, 0x1a2b prints as "00001a2b".
    static std::string crc_text(const std::string& data)
    {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", av::compute_crc32(data));
        return text;
    }

    // The rows of `avpack list` after its first line.
    std::vector<std::string> table_rows(const fs::path& archive)
    {
        // The exit code is not checked. A failed list prints nothing, which gives an empty vector,
        // and the caller's comparison then reports it.
        const run_result listed = avpack("list " + q(archive));
        std::istringstream lines(listed.out);
        std::vector<std::string> rows;
        std::string row;
        // Drops the summary line, "header_size=... entry_count=... total=...".
        std::getline(lines, row);
        while (std::getline(lines, row))
            rows.push_back(row);
        return rows;
    }

    // A small product: a large program, a data file, an empty sample.
    fs::path write_product()
    {
        fs::create_directories(m_root / "src" / "lang");
        // Fills each byte with i times the constant, shifted right by 13 and cut to 8 bits by the
        // char cast. The contents are fixed for every run, so extraction can be compared byte for
        // byte.
        m_program = std::string(300000, '\0');
        for (std::size_t i = 0; i < m_program.size(); ++i)
            m_program[i] = static_cast<char>((i * 2654435761u) >> 13);
        av_test::write_all(m_root / "src" / "Korvane.exe", m_program);
        av_test::write_all(m_root / "src" / "Stock data.dat", "stock");
        av_test::write_all(m_root / "src" / "lang" / "Korvane_de.dll", "deutsch");
        av_test::write_all(m_root / "src" / "Empty sample.kvn", "");
        const fs::path manifest = m_root / "manifest.txt";
        // Each manifest line holds source, destination and kind, separated by tabs. The kind is a
        // word or a number. The comment line, the blank line and the CRLF ending must all be
        // accepted by pack.
        av_test::write_all(manifest,
            "# the sample product\n"
            "src/Stock data.dat\t<CommonData>\\Arvell & Divizere\\Korvane\tdata_file\n"
            "src/Empty sample.kvn\t<SamplePath>\t4\r\n"
            "\n"
            "src/lang/Korvane_de.dll\t<InstallPath>\\Lang\tlanguage_module\n"
            "src/Korvane.exe\t<InstallPath>\tmain_program\n");
        return manifest;
    }

    std::string m_program;
};

TEST_F(Avpack, PackListVerifyExtract)
{
    ASSERT_TRUE(fs::exists(tool())) << tool();
    const fs::path manifest = write_product();
    const fs::path archive = m_root / "payload.bz2";
    ASSERT_EQ(avpack("pack " + q(manifest) + " " + q(archive)).exit_code, 0);
    // pack writes a bzip2 stream at block level 9.
    EXPECT_EQ(av_test::read_all(archive).substr(0, 4), "BZh9");

    const run_result listed = avpack("list " + q(archive));
    ASSERT_EQ(listed.exit_code, 0);
    // Repeats table_rows, but keeps the first line so the totals can be checked.
    std::istringstream lines(listed.out);
    std::string first;
    std::getline(lines, first);
    std::vector<std::string> rows;
    for (std::string row; std::getline(lines, row);)
        rows.push_back(row);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", av::compute_crc32(m_program));
    // Four rows, one per entry line. The comment line and the blank line make none. Rows follow
    // manifest order, so the language module's row, rows[2], is left unchecked.
    ASSERT_EQ(rows.size(), 4u);
    // A row holds the entry number, kind code, size, CRC, destination and source. The kind
    // data_file is listed as 3.
    EXPECT_EQ(
        rows[0],
        "1\t3\t5\t" +
            [] {
                char c[9];
                std::snprintf(c, sizeof c, "%08x", av::compute_crc32("stock"));
                return std::string(c);
            }() +
            "\t<CommonData>\\Arvell & Divizere\\Korvane\tsrc/Stock data.dat");
    // The empty sample has size 0 and CRC 00000000, the CRC-32 of no bytes. Its numeric kind 4 is
    // kept as given.
    EXPECT_EQ(rows[1], "2\t4\t0\t00000000\t<SamplePath>\tsrc/Empty sample.kvn");
    // The kind main_program is listed as 1.
    EXPECT_EQ(rows[3], "4\t1\t300000\t" + std::string(crc) + "\t<InstallPath>\tsrc/Korvane.exe");
    // header_size = 12 + records; total = header_size + sizes.
    const std::uint64_t header_size = std::stoull(first.substr(first.find('=') + 1));
    // header_size is parsed from the tool's own line; std::stoull reads the digits after the first
    // '=' and stops at the space. So only entry_count and total are checked independently, against
    // the byte counts 5 + 0 + 7 + 300000.
    EXPECT_EQ(first,
        "header_size=" + std::to_string(header_size) +
            " entry_count=4 total=" + std::to_string(header_size + 5 + 0 + 7 + 300000));

    EXPECT_EQ(avpack("verify " + q(archive)).exit_code, 0);

    const fs::path root = m_root / "root";
    // extract maps each placeholder to a folder below the given root: <InstallPath> to Install,
    // <CommonData> to ProgramData, and <SamplePath> to Users/Public/Desktop/Examples.
    const run_result extracted = avpack("extract " + q(archive) + " " + q(root));
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    EXPECT_EQ(av_test::read_all(root / "Install" / "Korvane.exe"), m_program);
    EXPECT_EQ(av_test::read_all(root / "Install" / "Lang" / "Korvane_de.dll"), "deutsch");
    EXPECT_EQ(av_test::read_all(root / "ProgramData" / "Arvell & Divizere" / "Korvane" / "Stock data.dat"), "stock");
    // The empty file has no contents to compare, so only its existence as a regular file is
    // checked.
    EXPECT_TRUE(fs::is_regular_file(root / "Users" / "Public" / "Desktop" / "Examples" / "Empty sample.kvn"));
}

TEST_F(Avpack, DamagedArchivesFailWithTheInstallersCode)
{
    const fs::path manifest = write_product();
    const fs::path archive = m_root / "payload.bz2";
    ASSERT_EQ(avpack("pack " + q(manifest) + " " + q(archive)).exit_code, 0);
    std::string bytes = av_test::read_all(archive);
    // Flips one bit of the middle byte of the compressed stream.
    bytes[bytes.size() / 2] ^= 0x40;
    const fs::path corrupt = m_root / "corrupt.bz2";
    av_test::write_all(corrupt, bytes);
    EXPECT_EQ(avpack("verify " + q(corrupt)).exit_code, 1);
    const run_result r = avpack("extract " + q(corrupt) + " " + q(m_root / "r1"));
    EXPECT_EQ(r.exit_code, 1);
    // rfind takes the last "error: " line, in case other output comes before it.
    EXPECT_EQ(r.out.substr(r.out.rfind("error: ")), "error: 4\n");  // the validation pass refuses it

    // A sound bzip2 stream whose table lies about a checksum, or that ends
    // early.
    av::archive_builder b;
    // add_data returns the entry just added, so its table CRC is changed after the fact. The bzip2
    // stream built from b.bytes() stays sound.
    b.add_data(L"a.bin", L"<InstallPath>", 0, "alpha").crc32 ^= 1;
    av_test::write_all(m_root / "crc.bz2", av::bzip2_compress(b.bytes()));
    // verify exits 0 here: it accepts a sound stream even when the table's CRC is wrong.
    EXPECT_EQ(avpack("verify " + q(m_root / "crc.bz2")).exit_code, 0);
    const run_result crc = avpack("extract " + q(m_root / "crc.bz2") + " " + q(m_root / "r2"));
    EXPECT_EQ(crc.exit_code, 1);
    // extract reports code 3 for the CRC mismatch, and that line is its only output.
    EXPECT_EQ(crc.out, "error: 3\n");

    av::archive_builder c;
    c.add_data(L"a.bin", L"<InstallPath>", 0, "alpha");
    const std::string whole = c.bytes();
    // The last two bytes of the archive are cut before compressing, so the stream decodes but the
    // archive inside ends early. extract reports code 7.
    av_test::write_all(m_root / "short.bz2", av::bzip2_compress(whole.substr(0, whole.size() - 2)));
    EXPECT_EQ(avpack("extract " + q(m_root / "short.bz2") + " " + q(m_root / "r3")).out, "error: 7\n");
}

TEST_F(Avpack, ThreadCountChangesNothingButTheSpeed)
{
    const fs::path manifest = write_product();
    const fs::path archive = m_root / "payload.bz2";
    ASSERT_EQ(avpack("pack " + q(manifest) + " " + q(archive)).exit_code, 0);
    std::string printed;
    for (const char* threads : {"1", "2", "3"}) {
        const std::string option = std::string("--threads=") + threads;
        EXPECT_EQ(avpack("verify " + option + " " + q(archive)).exit_code, 0) << threads;
        const fs::path root = m_root / (std::string("root") + threads);
        // --phases makes extract print the files as it verifies them. Each thread count extracts
        // into its own folder: root1, root2 or root3.
        const run_result r = avpack("extract --phases " + option + " " + q(archive) + " " + q(root));
        ASSERT_EQ(r.exit_code, 0) << threads << r.out;
        EXPECT_EQ(av_test::read_all(root / "Install" / "Korvane.exe"), m_program) << threads;
        // The files are printed as they are verified, with ROOT in front.
        std::string relative = r.out;
        // Every copy of this run's root path is removed, so the outputs of different roots can be
        // compared.
        for (std::size_t at; (at = relative.find(root.string())) != std::string::npos;)
            relative.erase(at, root.string().size());
        // The first run's output becomes the reference that the other thread counts must match
        // exactly.
        if (printed.empty())
            printed = relative;
        EXPECT_EQ(relative, printed) << threads;
    }
    // An empty count, a non-number and a count too large each exit with 2, the same code an
    // unknown command gets.
    for (const char* bad : {"--threads=", "--threads=x", "--threads=1000"})
        EXPECT_EQ(avpack(std::string("verify ") + bad + " " + q(archive)).exit_code, 2) << bad;
}

// The table names every source relative to the manifest's folder, however the
// manifest wrote it, so that where the files lie never reaches the archive;
// --root reads the same table's files from a copy of them.
TEST_F(Avpack, SourcesAreRecordedRelativeToTheManifestsFolder)
{
    fs::create_directories(m_root / "product" / "bin");
    fs::create_directories(m_root / "shared");
    av_test::write_all(m_root / "product" / "bin" / "Korvane.exe", "program");
    av_test::write_all(m_root / "shared" / "Stock.kst", "stock");
    const fs::path manifest = m_root / "product" / "manifest.txt";
    // The first line has ./ and .. parts, the second an absolute path, and the third a path
    // climbing out of the manifest's folder. All three are stored normalized and relative to
    // product/, as the expected rows show.
    av_test::write_all(manifest,
        "./bin/../bin/Korvane.exe\t<InstallPath>\t1\n" +
            (m_root / "shared" / "Stock.kst").string() + "\t<CommonData>\t3\n"
            "../shared/Stock.kst\t<UserData>\t3\n");
    const fs::path archive = m_root / "payload.bz2";
    ASSERT_EQ(avpack("pack " + q(manifest) + " " + q(archive)).exit_code, 0);
    const std::vector<std::string> expected {
        "1\t1\t7\t" + crc_text("program") + "\t<InstallPath>\tbin/Korvane.exe",
        "2\t3\t5\t" + crc_text("stock") + "\t<CommonData>\t../shared/Stock.kst",
        "3\t3\t5\t" + crc_text("stock") + "\t<UserData>\t../shared/Stock.kst"};
    EXPECT_EQ(table_rows(archive), expected);

    // The same files below another root, with other contents: the table keeps
    // its names and takes the copies' bytes.
    const fs::path copy = m_root / "copy";
    // relative_path drops the leading '/', so the copy mirrors m_root's absolute path below copy.
    // That way the relative names and the absolute name all resolve inside it.
    fs::create_directories(copy / m_root.relative_path() / "product" / "bin");
    fs::create_directories(copy / m_root.relative_path() / "shared");
    av_test::write_all(copy / m_root.relative_path() / "product" / "bin" / "Korvane.exe", "stripped");
    av_test::write_all(copy / m_root.relative_path() / "shared" / "Stock.kst", "stock");
    const fs::path from_copy = m_root / "copy.bz2";
    ASSERT_EQ(avpack("pack --root=" + q(copy) + " " + q(manifest) + " " + q(from_copy)).exit_code, 0);
    // Only entry 1 changes, to the 8 bytes of "stripped"; the Stock rows match because the copy's
    // contents are the same.
    const std::vector<std::string> copied {
        "1\t1\t8\t" + crc_text("stripped") + "\t<InstallPath>\tbin/Korvane.exe", expected[1], expected[2]};
    EXPECT_EQ(table_rows(from_copy), copied);

    // A source missing from the root is refused with its line, as any other.
    fs::remove(copy / m_root.relative_path() / "shared" / "Stock.kst");
    // The removed file is the source of two manifest lines. pack fails with code 1 and writes no
    // archive.
    EXPECT_EQ(avpack("pack --root=" + q(copy) + " " + q(manifest) + " " + q(m_root / "none.bz2")).exit_code, 1);
    EXPECT_FALSE(fs::exists(m_root / "none.bz2"));
}

TEST_F(Avpack, BadManifestLinesAreRefusedAndNoArchiveIsLeft)
{
    av_test::write_all(m_root / "x.bin", "x");
    // The four cases are a missing kind field, an unknown kind word, spaces in place of tabs, and
    // a source that does not exist. Each must exit 1 and leave no out.bz2.
    for (const std::string manifest : {"x.bin\t<InstallPath>\n", "x.bin\t<InstallPath>\tsomething\n",
             "x.bin <InstallPath> 0\n", "missing.bin\t<InstallPath>\t0\n"}) {
        av_test::write_all(m_root / "m.txt", manifest);
        EXPECT_EQ(avpack("pack " + q(m_root / "m.txt") + " " + q(m_root / "out.bz2")).exit_code, 1) << manifest;
        EXPECT_FALSE(fs::exists(m_root / "out.bz2")) << manifest;
    }
    // An unknown command exits with 2, the code for bad usage.
    EXPECT_EQ(avpack("frobnicate").exit_code, 2);
}

}  // namespace
