/*
 * Checks the payload's CRC-32 code: known check values, that the incremental av::crc32 object fed
 * in pieces matches one-shot compute_crc32, that the fast path agrees with a bit-at-a-time
 * reference at every length and start offset, and that file_crc32 reads whole files and reports a
 * missing file as a std::system_error.
 */
#include "payload/crc32.h"
#include "payload/archive.h"
#include "platform/file_system.h"

#include "scratch_folder.h"

#include <system_error>

namespace {

TEST(Crc32, CheckValueAndEmptyInput)
{
    // "123456789" yields the standard CRC-32 check value; empty input yields 0 because the
    // all-ones start value is inverted again at the end.
    EXPECT_EQ(av::compute_crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(av::compute_crc32(""), 0u);
    EXPECT_EQ(av::compute_crc32(std::string(1, '\0')), 0xD202EF8Du);
    EXPECT_EQ(av::compute_crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, PiecesGiveTheSameValueAsTheWhole)
{
    std::string data;
    // Multiplying by an odd constant and masking to a byte gives varied, repeatable bytes; 10000
    // of them span several 4096-byte pieces.
    for (int i = 0; i < 10000; ++i)
        data.push_back(static_cast<char>((i * 7919) & 0xFF));
    const std::uint32_t whole = av::compute_crc32(data);
    // Pieces of 1 and 3 bytes force unaligned starts and short tails; 4096 and 4097 put piece
    // edges on and just past a 4096 boundary.
    for (const std::size_t piece : {std::size_t {1}, std::size_t {3}, std::size_t {4096}, std::size_t {4097}}) {
        av::crc32 crc;
        for (std::size_t at = 0; at < data.size(); at += piece)
            crc.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(crc.value(), whole) << piece;
    }
}

// The definition itself, one bit at a time: the fast path (several bytes per
// step) must agree with it at every length and alignment, tails included.
std::uint32_t bitwise_crc32(const unsigned char* p, std::size_t size)
{
    // Reflected CRC-32: each byte is xored into the low bits, then eight right shifts fold in the
    // reversed polynomial whenever the bit shifted out was set.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

TEST(Crc32, AgreesWithTheBitwiseDefinitionAtEveryLengthAndAlignment)
{
    unsigned char data[80];
    for (std::size_t i = 0; i < sizeof data; ++i)
        data[i] = static_cast<unsigned char>(i * 151 + 89);
    // Offsets 0 to 7 move the start across every position within an 8-byte word; sizes run from 0
    // to whatever still fits in the 80 bytes.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t size = 0; offset + size <= sizeof data; ++size)
            EXPECT_EQ(av::compute_crc32(data + offset, size), bitwise_crc32(data + offset, size))
                << offset << " " << size;
    }
}

using FileCrc32 = av_test::ScratchFolder;

TEST_F(FileCrc32, ReadsTheFileAcrossBlockBoundaries)
{
    // Sizes 0, exactly 4096 and 3 * 4096 + 17 cover an empty file, a file ending on a boundary and
    // one with a short last block.
    for (const std::size_t size : {std::size_t {0}, std::size_t {4096}, std::size_t {4096 * 3 + 17}}) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 31 + 5);
        const auto file = m_root / "file.bin";
        av_test::write_all(file, data);
        EXPECT_EQ(av::file_crc32(av::platform::system_file_system(), av::path_to_wide(file)), av::compute_crc32(data))
            << size;
    }
}

TEST_F(FileCrc32, MissingFileRaisesTheSystemsError)
{
    try {
        av::file_crc32(av::platform::system_file_system(), av::path_to_wide(m_root / "absent.bin"));
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        // Value 2 in the system category is the missing-file code on both Windows and POSIX.
        EXPECT_EQ(e.code(), std::error_code(2, std::system_category()));
    }
}

}  // namespace
