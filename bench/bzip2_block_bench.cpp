// Benchmark of the payload's block decoder against libbz2 on one thread:
// every block of a bzip2 stream (an .avp payload, or any .bz2 file) is
// decoded by both, and the processor time of each is measured over several
// rounds (median). libbz2 decodes each block as a stream of its own, as the
// parallel decoder once did on its threads. Both outputs must agree.
//
//   bzip2_block_bench FILE [ROUNDS]
//
// Goal: the block decoder at least 1.3 x as fast as libbz2.
#include "payload/bzip2_block.h"
#include "tests/payload/one_block_stream.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double thread_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct span {
    std::uint64_t begin;
    std::uint64_t end;
};

int bit(const std::string& s, std::uint64_t at)
{
    return (static_cast<unsigned char>(s[at / 8]) >> (7 - at % 8)) & 1;
}

// The spans between block magics (and the end-of-stream magic).
std::vector<span> find_blocks(const std::string& s)
{
    std::vector<std::uint64_t> starts;
    std::uint64_t window = 0;
    const std::uint64_t mask = (std::uint64_t {1} << 48) - 1;
    for (std::uint64_t i = 0; i < s.size() * 8; ++i) {
        window = ((window << 1) | static_cast<unsigned>(bit(s, i))) & mask;
        if (i >= 47 && (window == 0x314159265359 || window == 0x177245385090))
            starts.push_back(i - 47);
    }
    std::vector<span> spans;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k)
        spans.push_back({starts[k], starts[k + 1]});
    return spans;
}

std::vector<unsigned char> bits_of(const std::string& s, span b)
{
    std::vector<unsigned char> out((b.end - b.begin + 7) / 8, 0);
    for (std::uint64_t i = 0; i < b.end - b.begin; ++i)
        if (bit(s, b.begin + i))
            out[i / 8] = static_cast<unsigned char>(out[i / 8] | (0x80u >> (i % 8)));
    return out;
}

// An order-sensitive digest of the output that does not depend on how it
// was cut into pieces (Fletcher's sums, without a modulus): cheap next to
// the decoding.
struct digest {
    std::uint64_t sum = 0;
    std::uint64_t sum_of_sums = 0;

    void add(const char* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            sum += static_cast<unsigned char>(p[i]);
            sum_of_sums += sum;
        }
    }
    bool operator!=(const digest& o) const { return sum != o.sum || sum_of_sums != o.sum_of_sums; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bzip2_block_bench FILE [ROUNDS]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (stream.size() < 4 || stream.compare(0, 3, "BZh") != 0) {
        std::fprintf(stderr, "%s: no bzip2 stream\n", argv[1]);
        return 2;
    }
    const int level = stream[3] - '0';
    const auto spans = find_blocks(stream);
    std::vector<std::vector<unsigned char>> blocks;
    std::vector<std::string> streams;
    for (const auto& s : spans) {
        blocks.push_back(bits_of(stream, s));
        streams.push_back(av::test::one_block_stream(blocks.back().data(), s.end - s.begin, level));
    }

    av::bzip2_block_decoder decoder;
    std::vector<double> ours;
    std::vector<double> theirs;
    digest our_digest;
    digest their_digest;
    std::uint64_t bytes = 0;
    std::vector<char> buffer(64 * 1024);
    for (int r = 0; r < rounds; ++r) {
        digest h;
        std::uint64_t n = 0;
        double t0 = thread_seconds();
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            const auto verdict = decoder.decode(
                blocks[k].data(), spans[k].end - spans[k].begin, level, [&](const char* p, std::size_t c) {
                    h.add(p, c);
                    n += c;
                    return true;
                });
            if (verdict != av::bzip2_block_verdict::decoded) {
                std::fprintf(stderr, "block %zu: not decoded\n", k);
                return 1;
            }
        }
        ours.push_back(thread_seconds() - t0);
        our_digest = h;
        bytes = n;

        h = digest {};
        t0 = thread_seconds();
        for (const auto& s : streams) {
            bz_stream z {};
            BZ2_bzDecompressInit(&z, 0, 0);
            z.next_in = const_cast<char*>(s.data());
            z.avail_in = static_cast<unsigned>(s.size());
            int status = BZ_OK;
            while (status == BZ_OK) {
                z.next_out = buffer.data();
                z.avail_out = static_cast<unsigned>(buffer.size());
                status = BZ2_bzDecompress(&z);
                h.add(buffer.data(), buffer.size() - z.avail_out);
            }
            BZ2_bzDecompressEnd(&z);
            if (status != BZ_STREAM_END) {
                std::fprintf(stderr, "libbz2 failed on a block\n");
                return 1;
            }
        }
        theirs.push_back(thread_seconds() - t0);
        their_digest = h;
    }
    if (our_digest != their_digest) {
        std::fprintf(stderr, "the decoders disagree\n");
        return 1;
    }
    const double o = median(ours);
    const double t = median(theirs);
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("%zu blocks, level %d, %.1f MiB out, %d rounds (median processor time of one thread)\n",
        blocks.size(), level, mib, rounds);
    std::printf("  libbz2         %7.3f s  %7.1f MiB/s\n", t, mib / t);
    std::printf("  block decoder  %7.3f s  %7.1f MiB/s  %.2f x  goal >= 1.30 x: %s\n", o, mib / o, t / o,
        t / o >= 1.3 ? "met" : "NOT met");
    return 0;
}
