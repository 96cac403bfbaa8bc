#pragma once

#include "ContentDigest.h"
#include "FileHandle.h"
#include "FileSink.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// What makes a save into the file itself safe against a kill or a power
// cut: before the file's first byte changes, its old and its complete new
// content are written to a side file and synced. A save that dies half-way
// leaves that copy, and the next start finishes the save from it
// (finishInterrupted) before anything reads the torn file.
//
//   copy := Magic, device, inode, old size, old digest, new size,
//           new digest, checksum of the six (u64 each, little-endian),
//           the old bytes, the new bytes
class InPlaceCopy final : public FileSink
{
public:
    static const QByteArray Magic;
    static constexpr char16_t Tag[] = u"inplace-";

    // Starts the copy for the address file `file`, open as `fd`, whose
    // content is `old`. Private to the user from its creation on. Throws
    // FileError when no side file can be made.
    InPlaceCopy(const QString& file, int fd, const QByteArray& old);
    // Removes a copy that was never sealed; a sealed one goes only by
    // remove(), after the file holds either whole content again.
    ~InPlaceCopy() override;

    InPlaceCopy(const InPlaceCopy&) = delete;
    InPlaceCopy& operator=(const InPlaceCopy&) = delete;

    // Takes the new content, in order.
    void write(const char* data, long long size) override;
    // Completes the copy and makes it durable, name included. From here on
    // it can finish the save alone. Throws FileError.
    void seal();
    // Hands the new content, in order, to `sink`. Throws FileError.
    void copyNewInto(FileSink& sink) const;
    // The file holds a whole content again: the copy goes.
    void remove() noexcept;

    long long newSize() const noexcept { return m_newSize; }
    std::uint64_t newDigest() const noexcept { return m_newDigest; }

    // Finishes what killed in-place saves of `file` left: a file torn
    // between its old and its new content, or still old, gets the new
    // content. A copy another running save holds, or one that was never
    // complete (the file was not yet touched), is left or removed without
    // touching the file; so is one whose file has since been replaced or
    // changed by someone else. True when the file was rewritten. Throws
    // FileError when a rewrite was needed but failed; the copy then stays.
    static bool finishInterrupted(const QString& file);

private:
    QString m_file;
    QByteArray m_name;
    FileHandle m_copy;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    long long m_oldSize = 0;
    std::uint64_t m_oldDigest = 0;
    long long m_newSize = 0;
    std::uint64_t m_newDigest = 0;
    ContentDigest m_digest;
    bool m_sealed = false;
};
