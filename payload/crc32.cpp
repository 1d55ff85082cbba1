#include "payload/crc32.h"

#include "platform/file_system.h"

#include <array>
#include <system_error>

namespace av {
namespace {

// The 256-entry table of the reflected polynomial 0xEDB88320, and seven more
// derived from it that let eight bytes be folded in per step (table k gives
// the CRC of a byte followed by k zero bytes). Built once, on first use (a
// function-local static is initialised thread-safely).
using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

const crc_tables& tables() noexcept
{
    static const crc_tables built = [] {
        crc_tables t {};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (std::size_t k = 1; k < t.size(); ++k)
                t[k][i] = t[0][t[k - 1][i] & 0xFFu] ^ (t[k - 1][i] >> 8);
        return t;
    }();
    return built;
}

std::uint32_t load_le32(const unsigned char* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void crc32::update(const void* data, std::size_t size) noexcept
{
    const crc_tables& t = tables();
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t c = register_;
    // The read-back of every file runs through here: eight bytes per step.
    for (; size >= 8; size -= 8, p += 8) {
        const std::uint32_t low = c ^ load_le32(p);
        const std::uint32_t high = load_le32(p + 4);
        c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
            t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
    for (; size > 0; --size, ++p)
        c = t[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
    register_ = c;
}

std::uint32_t compute_crc32(const void* data, std::size_t size) noexcept
{
    crc32 crc;
    crc.update(data, size);
    return crc.value();
}

std::uint32_t file_crc32(platform::file_system& files, const std::wstring& path)
{
    std::unique_ptr<platform::input_file> file;
    if (const std::error_code ec = files.open_file(path, file))
        throw std::system_error(ec);
    crc32 crc;
    std::byte block[4096];
    for (;;) {
        std::size_t got = 0;
        if (const std::error_code ec = file->read(block, got))
            throw std::system_error(ec);
        if (got == 0)
            return crc.value();
        crc.update(block, got);
    }
}

}  // namespace av
