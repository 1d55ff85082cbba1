// The block decoder, in three passes over a block:
//
// 1. The Huffman-coded symbols are read through a 64-bit bit buffer and a
//    lookup table per code table (codes of up to 10 bits in one look-up,
//    longer ones by length), undoing the zero-run coding (RUNA/RUNB) and the
//    move-to-front on the fly: the block vector gets one byte per symbol.
// 2. The inverse Burrows-Wheeler vector is built in place: each entry keeps
//    its byte in the low 8 bits and gets the index of the next entry above
//    it, so that the walk reads one 32-bit word per byte.
// 3. The walk (with helper chains that walk ahead, see write_out) undoes the
//    compressor's first run-length coding (four equal bytes and a count)
//    into a 64 KiB buffer, whose bytes go through the block CRC and on to
//    the sink a buffer at a time.
//
// Every count and index read from the input is checked before it is used;
// the bit buffer reads zeros past the input's end, and the block counts as
// decoded only when it ended exactly at the given bit.
#include "payload/bzip2_block.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace av {
namespace {

constexpr std::uint32_t crc_polynomial = 0x04C11DB7u;

using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table k gives the register change of a byte followed by k zero bytes.
constexpr crc_tables make_crc_tables()
{
    crc_tables t {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ crc_polynomial : r << 1;
        t[0][i] = r;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr crc_tables crc_table = make_crc_tables();

constexpr std::uint32_t load_be32(const unsigned char* p) noexcept
{
    return (std::uint32_t {p[0]} << 24) | (std::uint32_t {p[1]} << 16) | (std::uint32_t {p[2]} << 8) | p[3];
}

inline std::uint64_t load_be64(const unsigned char* p) noexcept
{
    return (std::uint64_t {load_be32(p)} << 32) | load_be32(p + 4);
}

static_assert(std::endian::native == std::endian::little, "the move-to-front list is shifted as little-endian words");

constexpr std::uint64_t block_magic = 0x314159265359;
constexpr int max_groups = 6;
constexpr int max_selectors = 18002;  // what fits a block of 900 k symbols, rounded up
constexpr int max_alphabet = 258;  // RUNA, RUNB, 255 move-to-front positions, end of block
constexpr int max_code_length = 20;
constexpr int lookup_bits = 10;
constexpr int group_size = 50;
constexpr std::size_t output_size = 64 * 1024;
// The walk's helper chains and their buffers.
constexpr int helper_chains = 6;
constexpr std::uint32_t helper_buffer = 64 * 1024;
// A block vector entry: the byte in bits 0-7, the next entry's index in bits
// 8-27, and for the walk, in bits 28-30 the helper that started there (1 to
// 6) and in bit 31 that it was walked.
constexpr std::uint32_t entry_index = 0xFFFFF;
constexpr int entry_helper_shift = 28;
constexpr std::uint32_t entry_walked = 0x80000000u;
constexpr std::uint32_t entry_flags = 0xF0000000u;
static_assert(9 * 100000 <= entry_index + 1, "an index fits in 20 bits");
static_assert(helper_chains < 7, "helpers are numbered in 3 bits");
// A run of zeros is coded in base 2 with digits 1 and 2: 21 digits already
// stand for more than the largest block.
constexpr std::uint32_t max_run_weight = 1u << 21;

// Reads bits most significant first; zeros past the end of the input.
class bit_source {
public:
    bit_source(const unsigned char* bytes, std::size_t size) noexcept
        : begin_(bytes)
        , p_(bytes)
        , end_(bytes + size)
    {
    }

    // Afterwards at least 56 bits are in the buffer.
    void refill() noexcept
    {
        if (end_ - p_ >= 8) {
            buffer_ |= load_be64(p_) >> count_;
            p_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            if (p_ < end_)
                buffer_ |= std::uint64_t {*p_++} << (56 - count_);
            else
                padding_ += 8;
            count_ += 8;
        }
    }

    // The next `n` bits (1..32), taken.
    std::uint32_t get(int n) noexcept
    {
        if (count_ < n)
            refill();
        const auto value = static_cast<std::uint32_t>(buffer_ >> (64 - n));
        skip(n);
        return value;
    }

    // The next `n` bits (1..32), left in place; call ensure() first.
    std::uint32_t peek(int n) const noexcept { return static_cast<std::uint32_t>(buffer_ >> (64 - n)); }
    void ensure(int n) noexcept
    {
        if (count_ < n)
            refill();
    }
    void skip(int n) noexcept
    {
        buffer_ <<= n;
        count_ -= n;
    }

    std::uint64_t consumed() const noexcept
    {
        return static_cast<std::uint64_t>(p_ - begin_) * 8 + padding_ - static_cast<std::uint64_t>(count_);
    }

private:
    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    std::uint64_t buffer_ = 0;  // valid bits from the top
    int count_ = 0;
    std::uint64_t padding_ = 0;  // zero bits added past the end
};

// A canonical Huffman code: codes of the same length are consecutive numbers
// in the order of their symbols, and shorter codes come first.
struct code_table {
    // By the next lookup_bits bits: symbol | length << 9, or 0 when the code
    // is longer.
    std::uint16_t lookup[1u << lookup_bits];
    std::uint32_t first[max_code_length + 1];  // the first code of each length
    std::uint32_t count[max_code_length + 1];  // codes of each length
    std::uint32_t offset[max_code_length + 1];  // the first one's place in `sorted`
    std::uint16_t sorted[max_alphabet];  // symbols by length, then by symbol
    int max_length;

    // False unless the code lengths make a complete prefix code (every
    // sequence of bits starts with exactly one code), as a compressor's
    // Huffman codes do.
    bool build(const std::uint8_t* lengths, int symbols) noexcept
    {
        std::fill(std::begin(count), std::end(count), 0u);
        for (int s = 0; s < symbols; ++s)
            ++count[lengths[s]];
        std::uint64_t space = 0;
        max_length = 0;
        for (int len = 1; len <= max_code_length; ++len) {
            space += std::uint64_t {count[len]} << (max_code_length - len);
            if (count[len] != 0)
                max_length = len;
        }
        if (space != (std::uint64_t {1} << max_code_length))
            return false;
        std::uint32_t code = 0;
        std::uint32_t place = 0;
        for (int len = 1; len <= max_code_length; ++len) {
            first[len] = code;
            offset[len] = place;
            code = (code + count[len]) << 1;
            place += count[len];
        }
        std::uint32_t next[max_code_length + 1];
        std::copy(std::begin(offset), std::end(offset), std::begin(next));
        for (int s = 0; s < symbols; ++s)
            sorted[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
        std::fill(std::begin(lookup), std::end(lookup), std::uint16_t {0});
        for (int len = 1; len <= lookup_bits && len <= max_length; ++len) {
            for (std::uint32_t i = 0; i < count[len]; ++i) {
                const std::uint32_t c = first[len] + i;
                const auto entry = static_cast<std::uint16_t>(sorted[offset[len] + i] | (len << 9));
                const int spread = lookup_bits - len;
                std::fill(lookup + (c << spread), lookup + ((c + 1) << spread), entry);
            }
        }
        return true;
    }

    // The next symbol, or -1 when no code matches (only for a bad table).
    int decode(bit_source& in) const noexcept
    {
        in.ensure(max_code_length);
        const std::uint16_t entry = lookup[in.peek(lookup_bits)];
        if (entry != 0) {
            in.skip(entry >> 9);
            return entry & 0x1FF;
        }
        for (int len = lookup_bits + 1; len <= max_length; ++len) {
            const std::uint32_t index = in.peek(len) - first[len];
            if (index < count[len]) {
                in.skip(len);
                return sorted[offset[len] + index];
            }
        }
        return -1;
    }
};

}  // namespace

void bzip2_crc::update(const void* data, std::size_t size) noexcept
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t r = register_;
    while (size >= 8) {
        const std::uint32_t a = r ^ load_be32(p);
        r = crc_table[7][a >> 24] ^ crc_table[6][(a >> 16) & 0xFF] ^ crc_table[5][(a >> 8) & 0xFF] ^
            crc_table[4][a & 0xFF] ^ crc_table[3][p[4]] ^ crc_table[2][p[5]] ^ crc_table[1][p[6]] ^
            crc_table[0][p[7]];
        p += 8;
        size -= 8;
    }
    for (; size > 0; --size)
        r = (r << 8) ^ crc_table[0][(r >> 24) ^ *p++];
    register_ = r;
}

struct bzip2_block_decoder::tables {
    code_table codes[max_groups];
    std::uint8_t selectors[max_selectors];
};

bzip2_block_decoder::bzip2_block_decoder() noexcept = default;
bzip2_block_decoder::~bzip2_block_decoder() = default;

bzip2_block_verdict bzip2_block_decoder::decode(
    const unsigned char* bytes, std::uint64_t bit_count, int level, const sink& out)
{
    stored_crc_ = 0;
    if (level < 1 || level > 9)
        return bzip2_block_verdict::uncertain;
    const auto limit = static_cast<std::size_t>(level) * 100000u;
    if (block_.size() < limit)
        block_.resize(limit);
    if (!output_)
        output_ = std::make_unique<char[]>(output_size);
    if (!tables_)
        tables_ = std::make_unique<tables>();
    if (!helper_bytes_)
        helper_bytes_ = std::make_unique<unsigned char[]>(static_cast<std::size_t>(helper_chains) * helper_buffer);
    const bzip2_block_verdict symbols = decode_symbols(bytes, bit_count, level);
    if (symbols != bzip2_block_verdict::decoded)
        return symbols;
    return write_out(out);
}

bzip2_block_verdict bzip2_block_decoder::decode_symbols(
    const unsigned char* bytes, std::uint64_t bit_count, int level)
{
    constexpr auto uncertain = bzip2_block_verdict::uncertain;
    bit_source in(bytes, static_cast<std::size_t>((bit_count + 7) / 8));
    if (bit_count < 48 + 32 + 1 + 24 || in.get(24) != (block_magic >> 24) || in.get(24) != (block_magic & 0xFFFFFF))
        return uncertain;
    stored_crc_ = in.get(32);
    if (in.get(1) != 0)
        return uncertain;  // randomised, an option of old compressors
    start_ = in.get(24);

    // The bytes the block uses, in order: the move-to-front list's start.
    unsigned char mtf[256] = {};
    int used = 0;
    const std::uint32_t ranges = in.get(16);
    for (int i = 0; i < 16; ++i) {
        if ((ranges & (0x8000u >> i)) == 0)
            continue;
        const std::uint32_t present = in.get(16);
        for (int j = 0; j < 16; ++j)
            if ((present & (0x8000u >> j)) != 0)
                mtf[used++] = static_cast<unsigned char>(i * 16 + j);
    }
    if (used == 0)
        return uncertain;
    const int alphabet = used + 2;
    const int end_of_block = used + 1;

    const auto groups = static_cast<int>(in.get(3));
    const auto selector_count = static_cast<int>(in.get(15));
    if (groups < 2 || groups > max_groups || selector_count < 1 || selector_count > max_selectors)
        return uncertain;
    tables& t = *tables_;
    {
        std::uint8_t order[max_groups];
        for (int g = 0; g < max_groups; ++g)
            order[g] = static_cast<std::uint8_t>(g);
        for (int s = 0; s < selector_count; ++s) {
            int j = 0;
            while (in.get(1) != 0) {
                if (++j >= groups)
                    return uncertain;
            }
            const std::uint8_t g = order[j];
            for (; j > 0; --j)
                order[j] = order[j - 1];
            order[0] = g;
            t.selectors[s] = g;
        }
    }
    for (int g = 0; g < groups; ++g) {
        std::uint8_t lengths[max_alphabet];
        auto length = static_cast<int>(in.get(5));
        for (int s = 0; s < alphabet; ++s) {
            for (;;) {
                if (length < 1 || length > max_code_length)
                    return uncertain;
                if (in.get(1) == 0)
                    break;
                length += in.get(1) == 0 ? 1 : -1;
            }
            lengths[s] = static_cast<std::uint8_t>(length);
        }
        if (!t.codes[g].build(lengths, alphabet))
            return uncertain;
    }
    if (in.consumed() > bit_count)
        return uncertain;

    // The symbols.
    std::fill(std::begin(counts_), std::end(counts_), 0u);
    std::uint32_t* const block = block_.data();
    const std::uint32_t limit = static_cast<std::uint32_t>(level) * 100000u;
    std::uint32_t size = 0;
    std::uint32_t run = 0;
    std::uint32_t run_weight = 1;
    int selector = 0;
    for (;;) {
        if (selector >= selector_count || in.consumed() > bit_count)
            return uncertain;
        const code_table& code = t.codes[t.selectors[selector++]];
        bool ended = false;
        for (int n = 0; n < group_size; ++n) {
            const int symbol = code.decode(in);
            if (symbol < 0)
                return uncertain;
            if (symbol <= 1) {
                if (run_weight >= max_run_weight)
                    return uncertain;
                run += run_weight << symbol;
                run_weight <<= 1;
                continue;
            }
            if (run_weight != 1) {
                if (run > limit - size)
                    return uncertain;
                const unsigned char byte = mtf[0];
                std::fill(block + size, block + size + run, std::uint32_t {byte});
                counts_[byte] += run;
                size += run;
                run = 0;
                run_weight = 1;
            }
            if (symbol == end_of_block) {
                ended = true;
                break;
            }
            if (size >= limit)
                return uncertain;
            // Move-to-front: position symbol - 1 (always < used).
            int position = symbol - 1;
            const unsigned char byte = mtf[position];
            // Shifted up by one, 16 bytes at a time from the top.
            // (In words: a 16-byte copy becomes a slow string move on a
            // 32-bit x86 without SSE.)
            for (; position >= 16; position -= 16) {
                std::uint64_t first;
                std::uint64_t second;
                std::memcpy(&first, mtf + position - 16, 8);
                std::memcpy(&second, mtf + position - 8, 8);
                std::memcpy(mtf + position - 15, &first, 8);
                std::memcpy(mtf + position - 7, &second, 8);
            }
            // The first 16 bytes as two words (byte i in bits 8i to 8i + 7):
            // each byte up to the position takes its left neighbour's place.
            std::uint64_t low;
            std::uint64_t high;
            std::memcpy(&low, mtf, 8);
            std::memcpy(&high, mtf + 8, 8);
            if (position < 8) {
                const std::uint64_t moved = ~std::uint64_t {0} >> (8 * (7 - position));
                low = ((low << 8) & moved) | (low & ~moved);
            } else {
                const std::uint64_t moved = ~std::uint64_t {0} >> (8 * (15 - position));
                high = (((high << 8) | (low >> 56)) & moved) | (high & ~moved);
                low <<= 8;
            }
            low |= byte;
            std::memcpy(mtf, &low, 8);
            std::memcpy(mtf + 8, &high, 8);
            block[size++] = byte;
            ++counts_[byte];
        }
        if (ended)
            break;
    }
    if (in.consumed() != bit_count || start_ >= size)
        return uncertain;
    size_ = size;

    // The inverse transform's vector: the entry of the i-th symbol in sorted
    // order points to the symbol that follows it in the original.
    std::uint32_t next[256];
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
        next[b] = sum;
        sum += counts_[b];
    }
    for (std::uint32_t i = 0; i < size; ++i)
        block[next[block[i] & 0xFF]++] |= i << 8;
    return bzip2_block_verdict::decoded;
}

// The walk through the vector is a chain of dependent loads from a table
// larger than the core's cache, so it runs at the memory's latency. To keep
// several loads in flight, helper chains start at further entries and walk
// ahead into buffers of their own while the main chain produces the output;
// when the main chain reaches an entry where a helper started, it takes the
// helper's bytes and goes on from where the helper stopped. The top bits of
// an entry say that it was walked, and at a helper's start, which helper.
bzip2_block_verdict bzip2_block_decoder::write_out(const sink& out)
{
    std::uint32_t* const block = block_.data();
    const std::uint32_t size = size_;
    char* const buffer = output_.get();
    unsigned char* const helper_bytes = helper_bytes_.get();
    std::size_t filled = 0;
    bzip2_crc crc;
    auto flush = [&] {
        crc.update(buffer, filled);
        const bool go_on = out(buffer, filled);
        filled = 0;
        return go_on;
    };

    // `last` is the byte of the current run of `run` equal bytes; after four
    // of them the next byte is a count of further copies, and the run after
    // it starts afresh.
    int last = -1;
    int run = 0;
    auto put = [&](int byte) {
        if (run == 4) {
            std::memset(buffer + filled, last, static_cast<std::size_t>(byte));
            filled += static_cast<std::size_t>(byte);
            run = 0;
            last = -1;
        } else {
            run = byte == last ? run + 1 : 1;
            last = byte;
            buffer[filled++] = static_cast<char>(byte);
        }
        return filled <= output_size - 256 || flush();
    };

    struct helper {
        std::uint32_t start;  // the entry it started at
        std::uint32_t position;  // the next entry it would walk
        std::uint32_t length;  // bytes in its buffer
        bool active;  // started and not yet taken over
        bool running;  // still walking
    };
    helper helpers[helper_chains] = {};
    int running = 0;
    std::uint32_t random = size * 2654435761u ^ start_;
    auto start_helper = [&](int slot) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            random = random * 1664525u + 1013904223u;
            const auto at = static_cast<std::uint32_t>((std::uint64_t {random} * size) >> 32);
            const std::uint32_t entry = block[at];
            if ((entry & entry_flags) != 0)
                continue;
            helper& h = helpers[slot];
            h = {at, (entry >> 8) & entry_index, 1, true, true};
            helper_bytes[static_cast<std::size_t>(slot) * helper_buffer] = static_cast<unsigned char>(entry);
            block[at] = entry | entry_walked | (static_cast<std::uint32_t>(slot + 1) << entry_helper_shift);
            ++running;
            return;
        }
    };

    std::uint32_t position = (block[start_] >> 8) & entry_index;
    if (size > 4 * helper_buffer)
        for (int slot = 0; slot < helper_chains; ++slot)
            start_helper(slot);
    std::uint32_t emitted = 0;
    while (emitted < size) {
        for (int slot = 0; running > 0 && slot < helper_chains; ++slot) {
            helper& h = helpers[slot];
            if (!h.running)
                continue;
            if (h.position >= size)
                return bzip2_block_verdict::uncertain;
            const std::uint32_t entry = block[h.position];
            if ((entry & entry_flags) != 0) {
                h.running = false;  // it reached a stretch walked already
                --running;
                continue;
            }
            block[h.position] = entry | entry_walked;
            helper_bytes[static_cast<std::size_t>(slot) * helper_buffer + h.length++] =
                static_cast<unsigned char>(entry);
            h.position = (entry >> 8) & entry_index;
            if (h.length == helper_buffer) {
                h.running = false;
                --running;
            }
        }

        if (position >= size)
            return bzip2_block_verdict::uncertain;
        const std::uint32_t entry = block[position];
        const auto mark = static_cast<int>((entry >> entry_helper_shift) & 7u);
        if (mark != 0 && helpers[mark - 1].active && helpers[mark - 1].start == position) {
            helper& h = helpers[mark - 1];
            if (h.length > size - emitted)
                return bzip2_block_verdict::uncertain;
            const unsigned char* bytes = helper_bytes + static_cast<std::size_t>(mark - 1) * helper_buffer;
            for (std::uint32_t i = 0; i < h.length; ++i)
                if (!put(bytes[i]))
                    return bzip2_block_verdict::stopped;
            emitted += h.length;
            block[position] = entry & ~(7u << entry_helper_shift);
            position = h.position;
            if (h.running)
                --running;
            h.active = h.running = false;
            if (size - emitted > 4 * helper_buffer)
                start_helper(mark - 1);
            continue;
        }
        block[position] = entry | entry_walked;
        if (!put(static_cast<int>(entry & 0xFF)))
            return bzip2_block_verdict::stopped;
        ++emitted;
        position = (entry >> 8) & entry_index;
    }
    if (run == 4)
        return bzip2_block_verdict::uncertain;  // a run without its count
    if (filled > 0 && !flush())
        return bzip2_block_verdict::stopped;
    return crc.value() == stored_crc_ ? bzip2_block_verdict::decoded : bzip2_block_verdict::uncertain;
}

}  // namespace av
