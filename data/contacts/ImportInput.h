#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;
class ReadProgress;

// A file to import, read a chunk at a time: the readers keep what they
// take from it and nothing more, so the file is never in memory whole.
class ImportInput final
{
public:
    static constexpr qsizetype ChunkBytes = qsizetype(256) << 10;

    // The device must be open and able to seek.
    ImportInput(QIODevice& device, const QString& fileName, ReadProgress* progress = nullptr);

    const QString& fileName() const { return m_fileName; }

    // The next chunk, valid until the next call; empty at the end. Throws a
    // UserError naming the file when it cannot be read, and
    // ReadProgress::Cancelled once the import is cancelled.
    QByteArrayView next();
    // The first bytes of the file, at most `bytes`, to tell what it is;
    // next() then starts from the beginning. Valid until next().
    QByteArrayView head(qsizetype bytes);
    // Reads from the beginning again.
    void rewind();

private:
    void seekToStart();
    [[noreturn]] void fail() const;

    QIODevice& m_device;
    QString m_fileName;
    ReadProgress* m_progress;
    QByteArray m_buffer;
    qint64 m_position = 0;
};
