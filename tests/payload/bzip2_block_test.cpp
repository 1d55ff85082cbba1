// The block decoder against libbz2: every block of streams libbz2 wrote
// decodes to libbz2's bytes, and a damaged block is either "uncertain" or
// decodes exactly as libbz2 decodes it.
#include "bzip2_streams.h"

#include "payload/bzip2_block.h"
#include "payload/bzip2_decoder.h"
#include "payload/membuf.h"
#include "tests/payload/one_block_stream.h"

#include <gtest/gtest.h>

#include <bzlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using av::bzip2_block_verdict;

// The bits [begin, end) of a stream, from a byte boundary on.
std::vector<unsigned char> span_bits(const std::string& stream, std::uint64_t begin, std::uint64_t end)
{
    // The byte count rounds up to whole bytes: begin 3 and end 20 give 17 bits, so 3 bytes.
    std::vector<unsigned char> bits((end - begin + 7) / 8, 0);
    const auto* src = reinterpret_cast<const unsigned char*>(stream.data()) + begin / 8;
    // Bytes left from the first source byte on. A following byte past the stream's end is read as
    // zero, so the last output byte never reads beyond the string.
    const std::size_t available = stream.size() - static_cast<std::size_t>(begin / 8);
    const unsigned shift = static_cast<unsigned>(begin % 8);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const unsigned next = i + 1 < available ? src[i + 1] : 0u;
        // Each output byte joins the low bits of src[i], moved up, with the top bits of the next
        // byte. With shift 3 it is (src[i] << 3) | (src[i+1] >> 5). With shift 0 each byte is
        // copied as it stands.
        bits[i] = static_cast<unsigned char>((src[i] << shift) | (shift == 0 ? 0u : next >> (8 - shift)));
    }
    // Bits past `end` are cleared so that padding never depends on the bytes that follow. With 17
    // bits, 17 % 8 is 1, so the mask is 0xFF00 >> 1 = 0x7F80, whose low byte 0x80 keeps only the
    // top bit.
    if ((end - begin) % 8 != 0)
        bits.back() = static_cast<unsigned char>(bits.back() & (0xFF00u >> ((end - begin) % 8)));
    return bits;
}

// Our decoder's result for one span: its verdict, every byte it passed to the sink, and the CRC
// the decoder read from the block.
struct block_outcome {
    bzip2_block_verdict verdict;
    std::string bytes;
    std::uint32_t stored_crc;
};

block_outcome decode_block(
    av::bzip2_block_decoder& decoder, const std::vector<unsigned char>& bits, std::uint64_t bit_count, int level)
{
    block_outcome o {};
    // The sink checks that no chunk exceeds 64 KiB. It returns true so the decoder never stops on
    // the sink's account.
    o.verdict = decoder.decode(bits.data(), bit_count, level, [&o](const char* bytes, std::size_t count) {
        EXPECT_LE(count, 64u * 1024u);
        o.bytes.append(bytes, count);
        return true;
    });
    // The stored CRC is read after decode returns, so it reflects the block just decoded.
    o.stored_crc = decoder.stored_crc();
    return o;
}

// libbz2's reading of a span as the only block of a stream: the header, the
// span, the end-of-stream magic and the block's stored CRC as the combined
// one. Empty when libbz2 fails.
struct libbz2_outcome {
    bool ok = false;
    std::string bytes;
};

libbz2_outcome libbz2_block(const std::vector<unsigned char>& bits, std::uint64_t bit_count, int level)
{
    // The span is wrapped as the only block of a stream, so libbz2 must accept it or fail on it
    // alone.
    std::string stream = av::test::one_block_stream(bits.data(), bit_count, level);

    libbz2_outcome o;
    bz_stream z {};
    // Verbosity 0, and small 0 selects libbz2's normal, faster memory mode.
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
        return o;
    z.next_in = stream.data();
    z.avail_in = static_cast<unsigned>(stream.size());
    char buffer[65536];
    int status = BZ_OK;
    // Each pass drains up to 64 KiB of output. The loop runs while libbz2 reports BZ_OK.
    while (status == BZ_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = BZ2_bzDecompress(&z);
        o.bytes.append(buffer, sizeof buffer - z.avail_out);
        // BZ_OK with all input taken and no output made means libbz2 wants more input than the
        // stream has. Without this break the loop would spin forever on a truncated span.
        if (status == BZ_OK && z.avail_in == 0 && z.avail_out == sizeof buffer)
            break;
    }
    // Success needs both the end-of-stream status and every input byte consumed. Trailing bytes
    // after the end magic therefore count as failure.
    o.ok = status == BZ_STREAM_END && z.avail_in == 0;
    BZ2_bzDecompressEnd(&z);
    if (!o.ok)
        o.bytes.clear();
    return o;
}

// The spans between the block magics and the end of the stream.
std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(const std::string& stream)
{
    // The end offset is added as a sentinel, so n block starts yield n spans. A single block at b0
    // gives {b0, end}, which is one pair.
    auto starts = av_test::block_offsets(stream);
    starts.push_back(av_test::end_offset(stream));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        out.emplace_back(starts[i], starts[i + 1]);
    return out;
}

// Decodes every block of `stream` alone and expects the concatenation to be
// `data`, each block to match libbz2's reading of it, and the parallel
// decoder to take every block without the stream filter.
void expect_blocks_decode(const std::string& data, int level, const std::string& name)
{
    // The trace labels every failure below with the case name and level.
    SCOPED_TRACE(name + ", level " + std::to_string(level));
    const std::string stream = av_test::compress_bzip2(data, level);
    av::bzip2_block_decoder decoder;
    std::string all;
    const auto found = spans(stream);
    // One decoder is reused for every block. This also checks that no state from one block leaks
    // into the next.
    for (const auto& [begin, end] : found) {
        const auto bits = span_bits(stream, begin, end);
        const block_outcome ours = decode_block(decoder, bits, end - begin, level);
        ASSERT_EQ(ours.verdict, bzip2_block_verdict::decoded) << "block at bit " << begin;
        const libbz2_outcome theirs = libbz2_block(bits, end - begin, level);
        ASSERT_TRUE(theirs.ok);
        ASSERT_TRUE(ours.bytes == theirs.bytes) << "block at bit " << begin;
        all += ours.bytes;
    }
    EXPECT_TRUE(all == data);

    av::bzip2_decoding_report report;
    av::bzip2_decoding options;
    // Two threads take the parallel path. The report records whether it fell back to the stream
    // filter and how many blocks it decoded.
    options.threads = 2;
    options.report = &report;
    av::imemstream in(stream.data(), stream.size());
    std::uint64_t read = 0;
    std::string parallel;
    av::decode_bzip2(
        *in.rdbuf(), read,
        [&parallel](const char* bytes, std::size_t count) {
            parallel.append(bytes, count);
            return true;
        },
        options);
    EXPECT_TRUE(parallel == data);
    // The whole stream, trailer included, must be consumed.
    EXPECT_EQ(read, stream.size());
    EXPECT_FALSE(report.stream_filter);
    // The parallel decoder must find exactly as many blocks as `spans` found.
    EXPECT_EQ(report.blocks, found.size());
}

std::string random_bytes(std::size_t size, std::uint32_t seed)
{
    std::string s(size, '\0');
    for (auto& c : s) {
        // This is a 32-bit linear congruential step with wraparound modulo 2^32. The top 8 bits
        // are kept, because the low bits of such a generator repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// Runs of every length from 1 to `longest` of changing bytes: runs of 4 and
// more are coded as four bytes and a count of up to 255.
std::string runs(std::size_t longest, std::size_t repeat)
{
    std::string s;
    for (std::size_t r = 0; r < repeat; ++r)
        for (std::size_t n = 1; n <= longest; ++n)
            s.append(n, static_cast<char>('a' + (n + r) % 26));
    return s;
}

TEST(Bzip2Block, CrcIsTheNonReflectedCrc32)
{
    av::bzip2_crc crc;
    crc.update("123456789", 9);
    // 0xFC891918 is the standard check value of CRC-32/BZIP2 over "123456789".
    EXPECT_EQ(crc.value(), 0xFC891918u);

    // In pieces of every size and alignment, against bit-by-bit.
    const std::string data = random_bytes(1000, 5);
    // This is the reference CRC: it starts from all ones and shifts each byte in MSB first with
    // polynomial 0x04C11DB7. Its final inversion happens at the comparison below.
    std::uint32_t r = 0xFFFFFFFFu;
    for (const char c : data) {
        r ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
    }
    // Piece sizes 1 to 17 leave ragged tails. With 17, 1000 = 58 × 17 + 14, so the last update
    // gets 14 bytes.
    for (std::size_t piece = 1; piece <= 17; ++piece) {
        av::bzip2_crc pieces;
        for (std::size_t at = 0; at < data.size(); at += piece)
            pieces.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(pieces.value(), ~r) << piece;
    }
}

TEST(Bzip2Block, BlocksOfEveryKindDecodeAsLibbz2DecodesThem)
{
    const struct {
        const char* name;
        std::string data;
        int level;
    } cases[] = {
        {"one byte", "x", 1},
        {"one symbol, one run", std::string(5000, 'z'), 1},
        {"one long run", std::string(3000000, '\0'), 9},
        {"two symbols in long runs", std::string(70000, 'a') + std::string(90000, 'b') + std::string(4, 'a'), 2},
        {"runs of 1 to 300", runs(300, 3), 3},
        {"runs of exactly 4, 5, 259 and 260",
            std::string(4, 'p') + "q" + std::string(5, 'p') + "q" + std::string(259, 'p') + "q" +
                std::string(260, 'p') + "q" + std::string(4, 'p'),
            1},
        {"random bytes", random_bytes(700000, 1), 1},
        // The walk through a periodic block goes round a short cycle again
        // and again.
        {"periodic, short period", [] {
             std::string s;
             // This builds 900 000 bytes with a period of 2.
             for (int i = 0; i < 450000; ++i)
                 s += "ab";
             return s;
         }(), 9},
        {"periodic, long period", [] {
             const std::string period = random_bytes(1000, 6);
             std::string s;
             // This makes 850 copies of a 1000-byte period, giving 850 000 bytes.
             while (s.size() < 850000)
                 s += period;
             return s;
         }(), 9},
        {"random bytes, large block", random_bytes(1000000, 2), 9},
        {"every byte value", [] {
             std::string s;
             for (int r = 0; r < 3000; ++r)
                 for (int b = 0; b < 256; ++b)
                     s.push_back(static_cast<char>((b * 7 + r) & 0xFF));
             return s;
         }(), 4},
        {"few byte values", [] {
             std::string s = random_bytes(400000, 3);
             for (auto& c : s)
                 c = static_cast<char>('0' + (static_cast<unsigned char>(c) & 3));
             return s;
         }(), 2},
    };
    for (const auto& c : cases)
        expect_blocks_decode(c.data, c.level, c.name);
    // Each level gets mixed data of level × 100 000 + 60 000 bytes with its own seed. For example,
    // level 1 gets 160 000 bytes.
    for (int level = 1; level <= 9; ++level)
        expect_blocks_decode(av_test::mixed_data(static_cast<std::size_t>(level) * 100000 + 60000, 40u + level),
            level, "mixed data");
}

// A block with damage: when ours decodes it, libbz2 gives the same bytes.
void expect_agreement(const std::vector<unsigned char>& bits, std::uint64_t bit_count, int level,
    av::bzip2_block_decoder& decoder, const std::string& what)
{
    const block_outcome ours = decode_block(decoder, bits, bit_count, level);
    // The sink here always returns true, so "stopped" would be wrong. "uncertain" needs no
    // comparison. Only "decoded" must match libbz2 byte for byte.
    ASSERT_NE(ours.verdict, bzip2_block_verdict::stopped) << what;
    if (ours.verdict == bzip2_block_verdict::decoded) {
        const libbz2_outcome theirs = libbz2_block(bits, bit_count, level);
        ASSERT_TRUE(theirs.ok) << what;
        ASSERT_TRUE(ours.bytes == theirs.bytes) << what;
    }
}

TEST(Bzip2Block, DamagedBlocksAreUncertain)
{
    const int level = 1;
    const std::string stream = av_test::compress_bzip2(av_test::mixed_data(60000, 9), level);
    const auto [begin, end] = spans(stream).front();
    const auto bits = span_bits(stream, begin, end);
    const std::uint64_t n = end - begin;
    av::bzip2_block_decoder decoder;
    // The undamaged block must decode first, or the damaged cases below would prove nothing.
    ASSERT_EQ(decode_block(decoder, bits, n, level).verdict, bzip2_block_verdict::decoded);

    // with_bits returns a copy with `count` bits of `value` written MSB first from bit `at`. For
    // example, at 81 with count 24 and value 0xFFFFFF sets bits 81 to 104.
    auto with_bits = [&bits](std::uint64_t at, int count, std::uint32_t value) {
        auto changed = bits;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t b = at + static_cast<std::uint64_t>(i);
            const auto mask = static_cast<unsigned char>(0x80u >> (b % 8));
            unsigned char& byte = changed.at(b / 8);
            byte = static_cast<unsigned char>((value >> (count - 1 - i)) & 1u ? byte | mask : byte & ~mask);
        }
        return changed;
    };
    // After the magic, the CRC, the randomised flag and the start index come
    // 16 bits of used ranges, 16 bits per used range, then the table count.
    std::uint32_t ranges = 0;
    // The used-range map starts at bit 105: 48 magic bits, 32 CRC bits, 1 flag bit and 24
    // start-index bits.
    for (int i = 0; i < 16; ++i)
        ranges = (ranges << 1) | ((bits[(105 + i) / 8] >> (7 - (105 + i) % 8)) & 1u);
    int used_ranges = 0;
    for (int i = 0; i < 16; ++i)
        used_ranges += (ranges >> i) & 1u;
    // The map takes 16 bits, so range bitmaps start at 121. With 3 used ranges the table count
    // sits at 121 + 48 = 169.
    const std::uint64_t groups_at = 121 + 16 * static_cast<std::uint64_t>(used_ranges);

    const struct {
        const char* name;
        std::vector<unsigned char> bits;
        std::uint64_t bit_count;
    } cases[] = {
        {"magic", with_bits(20, 1, ((bits[2] >> 3) & 1u) ^ 1u), n},
        {"stored CRC", with_bits(48 + 7, 1, ((bits[6] >> 0) & 1u) ^ 1u), n},
        {"randomised flag", with_bits(80, 1, 1), n},
        {"start index beyond the block", with_bits(81, 24, 0xFFFFFF), n},
        {"no byte values used", with_bits(105, 16, 0), n},
        {"one code table", with_bits(groups_at, 3, 1), n},
        {"seven code tables", with_bits(groups_at, 3, 7), n},
        {"no selectors", with_bits(groups_at + 3, 15, 0), n},
        {"too many selectors", with_bits(groups_at + 3, 15, 18003), n},
        {"cut by one bit", bits, n - 1},
        {"cut by a byte", bits, n - 8},
        {"cut in half", bits, n / 2},
        {"too short for a header", bits, 100},
        {"one bit too long", [&bits] {
             // A zero byte is appended so that n + 1 and n + 8 bits stay inside the vector.
             auto b = bits;
             b.push_back(0);
             return b;
         }(), n + 1},
        {"a byte too long", [&bits] {
             auto b = bits;
             b.push_back(0);
             return b;
         }(), n + 8},
    };
    for (const auto& c : cases) {
        // Each crafted case must be "uncertain". expect_agreement then also checks that it was not
        // "stopped".
        EXPECT_EQ(decode_block(decoder, c.bits, c.bit_count, level).verdict, bzip2_block_verdict::uncertain) << c.name;
        expect_agreement(c.bits, c.bit_count, level, decoder, c.name);
    }

    // Every bit of the header and tables, and every 37th of the data, flipped.
    for (std::uint64_t bit = 0; bit < n; bit += bit < 3000 ? 1 : 37) {
        auto flipped = bits;
        // Bits are numbered MSB first within each byte, as in span_bits.
        flipped[bit / 8] = static_cast<unsigned char>(flipped[bit / 8] ^ (0x80u >> (bit % 8)));
        expect_agreement(flipped, n, level, decoder, "bit " + std::to_string(bit));
        // Bits 0 to 80 are the magic, the stored CRC and the randomised flag. Damage there must
        // always make the block uncertain.
        if (bit <= 80) {
            EXPECT_EQ(decode_block(decoder, flipped, n, level).verdict, bzip2_block_verdict::uncertain) << bit;
        }
    }
    // The decoder is sound again after all that.
    EXPECT_EQ(decode_block(decoder, bits, n, level).verdict, bzip2_block_verdict::decoded);
}

TEST(Bzip2Block, LevelBelowTheBlockIsUncertain)
{
    // A block of 250 k symbols read as if the stream's blocks held 100 k.
    const std::string stream = av_test::compress_bzip2(random_bytes(250000, 8), 3);
    const auto [begin, end] = spans(stream).front();
    const auto bits = span_bits(stream, begin, end);
    av::bzip2_block_decoder decoder;
    // A 250 000-symbol block exceeds level 1's 100 000. Levels 0 and 10 lie outside 1 to 9. Only
    // the true level 3 decodes.
    EXPECT_EQ(decode_block(decoder, bits, end - begin, 1).verdict, bzip2_block_verdict::uncertain);
    EXPECT_EQ(decode_block(decoder, bits, end - begin, 0).verdict, bzip2_block_verdict::uncertain);
    EXPECT_EQ(decode_block(decoder, bits, end - begin, 10).verdict, bzip2_block_verdict::uncertain);
    EXPECT_EQ(decode_block(decoder, bits, end - begin, 3).verdict, bzip2_block_verdict::decoded);
}

TEST(Bzip2Block, SinkThatStopsStopsTheBlock)
{
    const std::string data = random_bytes(300000, 4);
    const std::string stream = av_test::compress_bzip2(data, 3);
    const auto [begin, end] = spans(stream).front();
    const auto bits = span_bits(stream, begin, end);
    av::bzip2_block_decoder decoder;
    std::string got;
    // The sink refuses its very first chunk, so decoding must end as "stopped". What was already
    // delivered must still be a prefix of the data.
    const auto verdict = decoder.decode(bits.data(), end - begin, 3, [&got](const char* bytes, std::size_t count) {
        got.append(bytes, count);
        return false;
    });
    EXPECT_EQ(verdict, bzip2_block_verdict::stopped);
    EXPECT_FALSE(got.empty());
    EXPECT_TRUE(got == data.substr(0, got.size()));
}

// Bit flips all over a stream of several blocks: the parallel decoder ends
// exactly as the stream filter does.
TEST(Bzip2Block, FlippedBitsAnywhereEndAsTheStreamFilterEnds)
{
    const std::string good = av_test::compress_bzip2(av_test::mixed_data(350000, 21), 1);
    // run returns a summary string and the output bytes. The summary holds the outcome ("ok" and
    // bytes read, or the exception message), the chunk count and the byte count. Chunk sizes
    // therefore have to agree as well.
    auto run = [](const std::string& stream, unsigned threads) {
        av::imemstream in(stream.data(), stream.size());
        std::uint64_t read = 0;
        std::vector<std::size_t> chunks;
        std::string bytes;
        std::string outcome;
        av::bzip2_decoding options;
        options.threads = threads;
        try {
            av::decode_bzip2(
                *in.rdbuf(), read,
                [&](const char* b, std::size_t count) {
                    chunks.push_back(count);
                    bytes.append(b, count);
                    return true;
                },
                options);
            outcome = "ok " + std::to_string(read);
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        std::ostringstream s;
        s << outcome << ", " << chunks.size() << " chunks, " << bytes.size() << " bytes";
        return std::make_pair(s.str(), bytes);
    };
    // Flips start at bit 32, past the four-byte "BZh" level header. They step by 4999 bits.
    for (std::uint64_t bit = 32; bit < good.size() * 8; bit += 4999) {
        const std::string damaged = av_test::flip_bit(good, bit);
        // One thread gives the stream filter's result, which the two-thread parallel decoder must
        // match exactly.
        const auto filter = run(damaged, 1);
        const auto parallel = run(damaged, 2);
        EXPECT_EQ(parallel.first, filter.first) << "bit " << bit;
        EXPECT_TRUE(parallel.second == filter.second) << "bit " << bit;
    }
}

#ifdef AV_PRODUCT_DIR
TEST(Bzip2Block, SampleProductPayloadDecodesAsLibbz2DecodesIt)
{
    std::ifstream file(std::string("Z:") + AV_PRODUCT_DIR + "/payload.bz2", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(stream.size(), 4u);
    // The fourth header byte is the level digit after "BZh". For example, "BZh9" gives level 9.
    const int level = stream[3] - '0';
    av::bzip2_block_decoder decoder;
    std::size_t blocks = 0;
    for (const auto& [begin, end] : spans(stream)) {
        const auto bits = span_bits(stream, begin, end);
        const block_outcome ours = decode_block(decoder, bits, end - begin, level);
        // libbz2 reads each span independently of our decoder, so the two results are compared
        // only after both have run.
        const libbz2_outcome theirs = libbz2_block(bits, end - begin, level);
        ASSERT_EQ(ours.verdict, bzip2_block_verdict::decoded) << begin;
        ASSERT_TRUE(theirs.ok) << begin;
        ASSERT_TRUE(ours.bytes == theirs.bytes) << begin;
        ++blocks;
    }
    EXPECT_GE(blocks, 1u);
}
#endif

}  // namespace
