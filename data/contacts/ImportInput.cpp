/*
 * Reads a device from its start in chunks through one reused buffer, turns read and seek errors
 * into a UserError, and reports the bytes to the progress where there is one.
 */
#include "ImportInput.h"

#include "QuotedName.h"
#include "ReadProgress.h"
#include "UserError.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

ImportInput::ImportInput(QIODevice& device, const QString& fileName, ReadProgress* progress)
    : m_device(device)
    , m_fileName(fileName)
    , m_progress(progress)
{}

QByteArrayView ImportInput::next()
{
    if (m_progress)
        m_progress->throwIfCancelled();
    // head() leaves the buffer at the size it read, so it is brought back to a full chunk here.
    if (m_buffer.size() != ChunkBytes)
        m_buffer.resize(ChunkBytes);
    const qint64 read = m_device.read(m_buffer.data(), ChunkBytes);
    if (read < 0)
        fail();
    // rewind() needs this count; head() reads without adding to it or to the progress.
    m_position += read;
    if (m_progress)
        m_progress->advance(read);
    return QByteArrayView(m_buffer.constData(), qsizetype(read));
}

QByteArrayView ImportInput::head(qsizetype bytes)
{
    seekToStart();
    m_buffer.resize(bytes);
    const qint64 read = m_device.read(m_buffer.data(), bytes);
    if (read < 0)
        fail();
    // Shrunk to what was read, so a file shorter than `bytes` yields a shorter view.
    m_buffer.resize(qsizetype(read));
    const QByteArrayView start(m_buffer);
    // Only the position moves back: the bytes stay valid for the caller.
    if (!m_device.seek(0))
        fail();
    return start;
}

void ImportInput::rewind()
{
    // What was read counts again when it is read again.
    if (m_progress)
        m_progress->addTotal(m_position);
    seekToStart();
}

void ImportInput::seekToStart()
{
    if (!m_device.seek(0))
        fail();
    m_position = 0;
}

void ImportInput::fail() const
{
    throw UserError(QuotedName::of(m_fileName) + u" lässt sich nicht lesen: "_s +
                    m_device.errorString());
}
