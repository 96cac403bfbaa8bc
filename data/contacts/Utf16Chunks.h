#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <utility>

class ByteOrderMark;

// The text of a UTF-16 file a chunk at a time, behind its mark: a
// character of two halves that a chunk's end splits is held back until its
// second half comes.
class Utf16Chunks final
{
public:
    explicit Utf16Chunks(const ByteOrderMark& mark);

    QString decode(QByteArrayView bytes);
    // The half a character the file ended inside; nothing after.
    QString finish() { return std::exchange(m_held, QString()); }

private:
    QStringDecoder m_decoder;
    QString m_held;
};
