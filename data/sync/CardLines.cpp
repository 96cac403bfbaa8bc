/*
 * Cuts a vCard into logical lines and puts them together again from their original bytes.
 * CardLines::of gathers physical lines into one raw text per property, folds and line ends
 * included, and lineOf reads group and name from an unfolded copy. The raw text stays what counts:
 * value() unfolds it afresh, regrouped() edits its front, and joined() strings the raw texts
 * together.
 */
#include "CardLines.h"

namespace {

// "NOTE:ab\r\n c\r\n" becomes "NOTE:abc": the line end closing the text goes too.
QByteArray unfolded(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            // A fold drops the line end and the blank after it; a soft
            // break of quoted-printable stays for its decoder.
            if (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t'))
                ++i;
            else if (i + 1 < raw.size())
                out += "\r\n";
            continue;
        }
        out += c;
    }
    return out;
}

// Where the name (with its group) ends: at the first ";" or ":".
qsizetype nameEnd(QByteArrayView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == ';' || line[i] == ':')
            return i;
    }
    return line.size();
}

// "item1.tel;TYPE=home:1" gives the group "item1" and the name "TEL"; the group keeps its case.
CardLines::Line lineOf(QByteArray raw)
{
    CardLines::Line line;
    const QByteArray text = unfolded(raw);
    QByteArray head = text.first(nameEnd(text)).trimmed();
    const qsizetype dot = head.lastIndexOf('.');
    if (dot >= 0) {
        line.group = head.first(dot);
        head = head.sliced(dot + 1);
    }
    line.name = head.toUpper();
    line.raw = std::move(raw);
    return line;
}

bool quotedPrintable(QByteArrayView physical)
{
    const qsizetype colon = physical.indexOf(':');
    const QByteArray head = physical.first(colon < 0 ? physical.size() : colon).toByteArray();
    return head.toUpper().contains("QUOTED-PRINTABLE");
}

} // namespace

// A colon inside double quotes belongs to a parameter: ADR;LABEL="a:b":c gives "c". The value is
// still encoded, and empty without such a colon.
QByteArray CardLines::Line::value() const
{
    const QByteArray text = unfolded(raw);
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ':' && !quoted)
            return text.sliced(i + 1);
    }
    return {};
}

QList<CardLines::Line> CardLines::of(QByteArrayView vcard)
{
    QList<Line> lines;
    QByteArray pending;
    bool started = false;
    bool softBreak = false;
    const auto finish = [&] {
        if (!pending.isEmpty())
            lines.append(lineOf(std::move(pending)));
        pending.clear();
    };
    qsizetype start = 0;
    while (start < vcard.size()) {
        qsizetype end = vcard.indexOf('\n', start);
        end = end < 0 ? vcard.size() : end + 1;
        const QByteArrayView physical = vcard.sliced(start, end - start);
        start = end;
        const bool continues = !pending.isEmpty() &&
                               (softBreak || physical.startsWith(' ') || physical.startsWith('\t'));
        if (!continues) {
            finish();
            if (!started) {
                if (!physical.trimmed().toByteArray().toUpper().startsWith("BEGIN:VCARD"))
                    continue;
                started = true;
            }
        }
        pending += physical;
        const QByteArrayView bare = physical.trimmed();
        // Base64 data may end in "=" too, so the sign alone must not join the next line. `pending`
        // is asked because a continuing line does not repeat the head.
        softBreak = bare.endsWith('=') && quotedPrintable(pending);
        // Inside a continued value the same words are text and do not end the card.
        if (!continues && bare.toByteArray().toUpper() == "END:VCARD")
            break;
    }
    finish();
    return lines;
}

QByteArray CardLines::joined(const QList<Line>& lines)
{
    QByteArray out;
    for (const Line& line : lines) {
        out += line.raw;
        // The card's last line may lack its line end; a line put after it would run on.
        if (!out.endsWith('\n'))
            out += "\r\n";
    }
    return out;
}

CardLines::Line CardLines::regrouped(const Line& line, const QByteArray& group)
{
    Line moved = line;
    // For "item1.TEL:1" this is 6, which leaves "TEL:1"; an empty `group` then just removes the
    // prefix.
    const qsizetype skip = line.group.isEmpty() ? 0 : line.raw.indexOf('.') + 1;
    moved.raw = (group.isEmpty() ? QByteArray() : group + '.') + line.raw.sliced(skip);
    moved.group = group;
    return moved;
}
