#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The whole content behind an open descriptor, read from its first byte
// whatever the descriptor's offset. Errors are the user's German text,
// naming `path`.
class WholeFile final
{
public:
    static QByteArray read(int fd, const QString& path);

    struct Digest
    {
        long long size = 0;
        std::uint64_t digest = 0;
    };
    // In pieces: only the digest counts, and the file may be large.
    static Digest digest(int fd, const QString& path);
};
