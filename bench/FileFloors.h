#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The least work any program must do for the results the address file
// functions give: a bare pass over the bytes, or a bare write of them.
// The address functions are measured against these.
class FileFloors final
{
public:
    struct Counts
    {
        std::uint64_t separators = 0;
        std::uint64_t lineEnds = 0;
    };

    // Reads the file in 4 MiB chunks (more than the address file's reader
    // takes at a time) and counts "|" and LF.
    static Counts readAndCount(const QString& path);
    // The ASCII upper case of `bytes`: a to z become A to Z, every other
    // byte stays. What a search floor scans, prepared untimed.
    static QByteArray asciiUpper(const QByteArray& bytes);
    // Occurrences of `needle` in `upperBytes` (already ASCII upper case),
    // ASCII letters of the needle compared without regard to case, every
    // other byte exactly: the C library's memmem from each hit on, which
    // for a single byte is memchr.
    static std::uint64_t searchCount(const QByteArray& upperBytes, const QByteArray& needle);
    // Replaces `path` with `bytes` in the saver's chunk size and makes them
    // durable with fsync, as the saver does.
    static void writeDurably(const QString& path, const QByteArray& bytes);

    FileFloors() = delete;
};
