#pragma once

#include <cstddef>
#include <cstdint>

// A fast 64-bit fingerprint of a stream of bytes (the XXH64 function), fed
// in pieces of any size. It tells apart two versions of a file whose size
// and time agree; it is no protection against someone who wants a collision.
class ContentDigest final
{
public:
    void add(const char* data, std::size_t size);
    std::uint64_t result() const;

private:
    void stripe(const unsigned char* p);

    std::uint64_t m_lanes[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full,
                                0xC2B2AE3D27D4EB4Full, 0, 0 - 0x9E3779B185EBCA87ull};
    unsigned char m_pending[32] = {};
    std::size_t m_pendingSize = 0;
    std::uint64_t m_total = 0;
};
