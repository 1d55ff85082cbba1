// A bzip2 block made into a stream of its own, for libbz2 to read beside the
// payload's block decoder (tests, the fuzz target and the benchmark): the
// stream header of `level`, the block's bits (from its magic on, as the
// parallel decoder cuts them), the end-of-stream magic and the block's own
// CRC as the stream's (0 when the block is too short to hold one).
#pragma once

#include <cstdint>
#include <string>

namespace av::test {

inline std::string one_block_stream(const unsigned char* bits, std::uint64_t bit_count, int level)
{
    std::string stream = "BZh";
    stream.push_back(static_cast<char>('0' + level));
    std::uint64_t acc = 0;
    int held = 0;
    const auto put = [&](std::uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1u);
            if (++held == 8) {
                stream.push_back(static_cast<char>(acc & 0xFF));
                held = 0;
                acc = 0;
            }
        }
    };
    stream.append(reinterpret_cast<const char*>(bits), static_cast<std::size_t>(bit_count / 8));
    if (bit_count % 8 != 0)
        put(bits[bit_count / 8] >> (8 - bit_count % 8), static_cast<int>(bit_count % 8));
    std::uint32_t crc = 0;
    if (bit_count >= 80)
        crc = (std::uint32_t {bits[6]} << 24) | (std::uint32_t {bits[7]} << 16) | (std::uint32_t {bits[8]} << 8) |
            bits[9];
    put(0x177245385090, 48);
    put(crc, 32);
    if (held > 0)
        put(0, 8 - held);
    return stream;
}

}  // namespace av::test
