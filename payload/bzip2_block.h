// One bzip2 block decoded on its own, for the parallel decoder's threads.
//
// A block is the 48-bit block magic, its CRC, the Huffman-coded
// move-to-front output of the Burrows-Wheeler transform, and nothing else:
// blocks decode independently of each other. The decoder accepts only
// blocks that a sound compressor writes and that decode without any doubt;
// anything unusual (a randomised block, an incomplete or over-full code
// table, a start index out of range, a run beyond the block size, a CRC
// mismatch, a block that does not end exactly where it was said to end) is
// "uncertain", and the caller leaves the block to the stream filter, whose
// verdict and error then count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace av {

enum class bzip2_block_verdict {
    decoded,  // every byte handed on, the block's CRC matched
    uncertain,  // the stream filter must decide; bytes handed on are void
    stopped,  // the sink answered false
};

// The CRC of bzip2 blocks: CRC-32 with the polynomial 0x04C11DB7, most
// significant bit first (not reflected), starting from all ones, inverted.
class bzip2_crc {
public:
    void update(const void* data, std::size_t size) noexcept;
    std::uint32_t value() const noexcept { return ~register_; }

private:
    std::uint32_t register_ = 0xFFFFFFFFu;
};

// Decodes blocks one after the other, keeping its memory between them: the
// block vector of 4 bytes per symbol (3.6 MB at level 9), 384 KiB for the
// walk through it and a 64 KiB output buffer; about 4.1 MB in all.
class bzip2_block_decoder {
public:
    // Receives decoded bytes in pieces of up to 64 KiB; answers false to stop.
    using sink = std::function<bool(const char* bytes, std::size_t count)>;

    bzip2_block_decoder() noexcept;  // allocates on first use
    ~bzip2_block_decoder();
    bzip2_block_decoder(const bzip2_block_decoder&) = delete;
    bzip2_block_decoder& operator=(const bzip2_block_decoder&) = delete;

    // Decodes the block held in the first `bit_count` bits of `bytes` (most
    // significant bit first, from its block magic on; the bytes hold at least
    // (bit_count + 7) / 8 bytes) in a stream of block size `level` x 100 k
    // (1..9). The block must end exactly at bit_count. Throws
    // std::bad_alloc when the decoder's memory cannot be had.
    bzip2_block_verdict decode(const unsigned char* bytes, std::uint64_t bit_count, int level, const sink& out);

    // The CRC the last decoded block carried.
    std::uint32_t stored_crc() const noexcept { return stored_crc_; }

private:
    struct tables;
    bzip2_block_verdict decode_symbols(const unsigned char* bytes, std::uint64_t bit_count, int level);
    bzip2_block_verdict write_out(const sink& out);

    std::vector<std::uint32_t> block_;  // per symbol: byte, then the next index << 8
    std::unique_ptr<char[]> output_;
    std::unique_ptr<unsigned char[]> helper_bytes_;  // the walk's helper chains' buffers
    std::unique_ptr<tables> tables_;
    std::uint32_t counts_[256] = {};
    std::uint32_t size_ = 0;  // symbols in the block
    std::uint32_t start_ = 0;  // the original string's index in the sorted rotations
    std::uint32_t stored_crc_ = 0;
};

}  // namespace av
