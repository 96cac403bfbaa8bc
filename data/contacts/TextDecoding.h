#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Bytes from other programs arrive in UTF-8 or, from older Windows software,
// in Windows-1252 (of which ISO-8859-1 is a subset for all printable text).
namespace TextDecoding {

bool isValidUtf8(QByteArrayView bytes);
// UTF-8 with a leading U+FEFF kept: Qt takes it for a byte-order mark and
// drops it, but inside a value it is part of the text.
QString fromUtf8(QByteArrayView bytes);
QString fromWindows1252(QByteArrayView bytes);
// UTF-8 where the bytes are valid UTF-8, else Windows-1252: an 8-bit file
// rarely forms valid UTF-8 by chance, so the guess seldom fails.
QString fromUnknown(QByteArrayView bytes);
// A declared character set; an unknown or wrong declaration other than UTF-8
// falls back to the guess above rather than producing replacement
// characters.
QString fromCharset(QByteArrayView bytes, QStringView charset);
// The text with every unpaired surrogate, which a UTF-16 or UTF-32 decoder
// lets through from a damaged file, as U+FFFD: no file can store it.
QString wellFormed(QString text);
// Every line break (CR LF, LF, CR) as CR LF, the grid's form.
QString withCrLf(QStringView text);

} // namespace TextDecoding
