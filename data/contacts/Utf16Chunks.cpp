/*
 * Decodes UTF-16 chunk by chunk, so that no returned piece ends in half a character.
 */
#include "Utf16Chunks.h"

#include "ByteOrderMark.h"

Utf16Chunks::Utf16Chunks(const ByteOrderMark& mark)
    : m_decoder(mark.utf16Decoder())
{}

QString Utf16Chunks::decode(QByteArrayView bytes)
{
    // The half held from the last chunk goes in front, and the store is emptied in the same step.
    QString text = std::exchange(m_held, QString()) + QString(m_decoder.decode(bytes));
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        m_held = text.back();
        text.chop(1);
    }
    return text;
}
