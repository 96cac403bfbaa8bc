#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// The content lines of a vCard file as its bytes arrive, UTF-8 already:
// physical lines (ended by CR LF, LF, CR, or the CR CR LF that a text-mode
// write of CR LF produces on Windows), joined where a fold, a soft line
// break of quoted-printable or a bare base64 line (which some 2.1 writers
// put after a photo) continues them. Folds are undone byte by byte before
// any decoding, so that a UTF-8 character split by a fold comes together
// again. Only the line being joined is held, and only up to the limit: the
// rest of a longer line is looked at but not kept.
class VCardLines final
{
public:
    struct Line
    {
        QByteArrayView text;
        // Of its first physical line, from 1.
        qint64 number = 0;
        // Longer in the file than the limit; `text` is its beginning.
        bool cut = false;
    };
    using Handler = std::function<void(const Line&)>;

    VCardLines(qsizetype limit, Handler handler);

    void feed(QByteArrayView bytes);
    // The last line, which no line break may end.
    void finish();

private:
    struct Physical
    {
        QByteArrayView text;
        // What of it was longer than the limit: whether a colon was among
        // those bytes, and the line's real last byte.
        bool overflow = false;
        bool colonLeftOut = false;
        char last = 0;
    };

    void keepPhysical(QByteArrayView part);
    void endKeptPhysical();
    void endPhysical(const Physical& line);
    void examine();
    void append(QByteArrayView bytes, const Physical& line);
    void emitLogical();

    qsizetype m_limit;
    Handler m_handler;

    // The physical line so far, where a chunk ended inside it.
    QByteArray m_physical;
    bool m_physicalStarted = false;
    bool m_physicalOverflow = false;
    bool m_physicalColonLeftOut = false;
    char m_physicalLast = 0;
    // A CR was seen (1), or CR CR (2): the line ended, its break may go on.
    int m_pendingCr = 0;
    qint64 m_nextNumber = 1;

    // The logical line being joined.
    QByteArray m_logical;
    qint64 m_number = 0;
    bool m_open = false;
    bool m_continuable = false;
    bool m_cut = false;
    char m_last = 0;
    qsizetype m_colon = -1;
    qsizetype m_scanned = 0;
    bool m_quotedPrintable = false;
    bool m_base64 = false;
};
