#pragma once

#include "Utf16Chunks.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class VCardLines;

// A vCard file's bytes as UTF-8 into its lines, a chunk at a time: a UTF-8
// byte-order mark dropped, UTF-16 (which Windows editors save, rarely)
// converted as it arrives, with a character of two halves that a chunk's
// end splits held until its second half comes.
class Utf8Lines final
{
public:
    explicit Utf8Lines(VCardLines& lines);

    void feed(QByteArrayView bytes);
    void finish();

private:
    void decide();
    void pass(QByteArrayView bytes);

    VCardLines& m_lines;
    bool m_decided = false;
    QByteArray m_start;
    std::optional<Utf16Chunks> m_utf16;
};
