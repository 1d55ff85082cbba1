// Differential fuzz target of the block decoder against libbz2: the input is
// one block (from its magic on, mutated or random), read both by the block
// decoder and by libbz2 as the only block of a stream (header, the block,
// end-of-stream magic and the block's stored CRC as the combined CRC).
// Whenever the block decoder says "decoded", libbz2 must decode the block
// too, to the same bytes; "uncertain" is always allowed.
//
// The first input byte chooses the block size level (1 to 9) and how many of
// the last byte's bits belong to the block (1 to 8).
#include "payload/bzip2_block.h"
#include "tests/payload/one_block_stream.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct digest {
    std::uint64_t size = 0;
    std::uint64_t hash = 14695981039346656037u;

    void add(const char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211u;
        size += count;
    }
    bool operator==(const digest& o) const { return size == o.size && hash == o.hash; }
};

// libbz2's reading; false when it fails.
bool libbz2_decode(const std::uint8_t* bits, std::uint64_t bit_count, int level, digest& out)
{
    std::string stream = av::test::one_block_stream(bits, bit_count, level);

    bz_stream z {};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
        std::abort();
    z.next_in = stream.data();
    z.avail_in = static_cast<unsigned>(stream.size());
    char buffer[65536];
    int status = BZ_OK;
    for (;;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = BZ2_bzDecompress(&z);
        out.add(buffer, sizeof buffer - z.avail_out);
        if (status != BZ_OK || (z.avail_in == 0 && z.avail_out == sizeof buffer))
            break;
    }
    const bool ok = status == BZ_STREAM_END && z.avail_in == 0;
    BZ2_bzDecompressEnd(&z);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const int level = 1 + data[0] % 9;
    const auto last_bits = static_cast<std::uint64_t>(1 + (data[0] >> 4) % 8);
    const std::uint8_t* bits = data + 1;
    const std::uint64_t bit_count = (size - 2) * 8 + last_bits;

    static av::bzip2_block_decoder decoder;  // kept between inputs, as on a decoding thread
    digest ours;
    const auto verdict = decoder.decode(bits, bit_count, level, [&ours](const char* bytes, std::size_t count) {
        ours.add(bytes, count);
        return true;
    });
    if (verdict != av::bzip2_block_verdict::decoded)
        return 0;
    digest theirs;
    if (!libbz2_decode(bits, bit_count, level, theirs) || !(ours == theirs)) {
        std::fprintf(stderr, "block decoded to %llu bytes, libbz2 disagrees (%llu bytes)\n",
            static_cast<unsigned long long>(ours.size), static_cast<unsigned long long>(theirs.size));
        std::abort();
    }
    return 0;
}
