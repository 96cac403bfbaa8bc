/*
 * Digests the stream in stripes of 32 bytes, eight for each of four lanes, and holds back what
 * does not fill a stripe until more arrives. result() folds lanes, length and held-back bytes
 * together without changing the object, so it can be asked midway and adding can go on.
 */
#include "ContentDigest.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// P1 and P2 are written out again in the header as the lanes' starting values; the two places must
// agree.
constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ull;

std::uint64_t read64(const unsigned char* p)
{
    std::uint64_t value;
    // memcpy because `p` may be unaligned; the swap below makes the digest the same on big-endian
    // machines.
    std::memcpy(&value, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap64(value);
    return value;
}

std::uint32_t read32(const unsigned char* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

std::uint64_t round(std::uint64_t acc, std::uint64_t input)
{
    return std::rotl(acc + input * P2, 31) * P1;
}

std::uint64_t merge(std::uint64_t acc, std::uint64_t lane)
{
    return (acc ^ round(0, lane)) * P1 + P4;
}

} // namespace

void ContentDigest::stripe(const unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        m_lanes[i] = round(m_lanes[i], read64(p + 8 * i));
}

// Between calls m_pendingSize stays below 32. With 20 bytes held and 50 added, 12 complete a
// stripe, 32 make another and 6 are held back.
void ContentDigest::add(const char* data, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    m_total += size;
    if (m_pendingSize > 0) {
        const std::size_t take = std::min(size, 32 - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, p, take);
        m_pendingSize += take;
        p += take;
        size -= take;
        // Going on from here would set m_pendingSize to 0 and lose the bytes gathered so far.
        if (m_pendingSize < 32)
            return;
        stripe(m_pending);
        m_pendingSize = 0;
    }
    for (; size >= 32; p += 32, size -= 32)
        stripe(p);
    std::memcpy(m_pending, p, size);
    m_pendingSize = size;
}

std::uint64_t ContentDigest::result() const
{
    std::uint64_t h;
    if (m_total >= 32) {
        h = std::rotl(m_lanes[0], 1) + std::rotl(m_lanes[1], 7) + std::rotl(m_lanes[2], 12) +
            std::rotl(m_lanes[3], 18);
        for (const std::uint64_t lane : m_lanes)
            h = merge(h, lane);
    } else {
        // No stripe has run yet, so this lane still has its starting value.
        h = m_lanes[2] + P5; // the seed, 0
    }
    h += m_total;
    const unsigned char* p = m_pending;
    std::size_t left = m_pendingSize;
    // The tail goes in by eights, then a four, then single bytes: 15 bytes are taken as 8, 4 and
    // three times 1.
    for (; left >= 8; p += 8, left -= 8)
        h = std::rotl(h ^ round(0, read64(p)), 27) * P1 + P4;
    if (left >= 4) {
        h = std::rotl(h ^ (std::uint64_t(read32(p)) * P1), 23) * P2 + P3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left)
        h = std::rotl(h ^ (*p * P5), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}
