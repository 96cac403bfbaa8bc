/*
 * Reads cards from a stream of chunks and hands each to a sink when its END arrives. Bytes pass
 * through Utf8Lines and VCardLines, which call CardAssembler with one content line at a time; it
 * parses the line and stores it undecoded in the innermost open card. finished() decodes a card
 * only at its end, because the version that governs its escapes may be known only then. Troubles
 * with single lines go into a shared report and do not stop the read. startsLikeVCard() and
 * containsVCard() merely look at the first 4096 bytes.
 */
#include "VCardReader.h"

#include "ByteOrderMark.h"
#include "ImportInput.h"
#include "ImportLimits.h"
#include "TextDecoding.h"
#include "Utf8Lines.h"
#include "VCardLines.h"
#include "VCardVersion.h"

#include <QStringDecoder>

#include <vector>

namespace {

// A physical line of the first few kilobytes, for telling what a file is.
struct Line
{
    QByteArray text;
    int number = 0;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (isSpace(text.front()) || text.front() == '\r'))
        text = text.sliced(1);
    while (!text.isEmpty() && (isSpace(text.back()) || text.back() == '\r'))
        text.chop(1);
    return text;
}

bool equalsNoCase(QByteArrayView text, QByteArrayView word)
{
    return QByteArrayView(text).compare(word, Qt::CaseInsensitive) == 0;
}

// The start of a file as UTF-8, for telling what it is.
QByteArray asUtf8(QByteArrayView bytes)
{
    const ByteOrderMark mark = ByteOrderMark::of(bytes);
    const QByteArrayView text = bytes.sliced(mark.length());
    if (!mark.isUtf16())
        return text.toByteArray();
    QStringDecoder decoder = mark.utf16Decoder();
    return QString(decoder.decode(text)).toUtf8();
}

// Physical lines, ended by CR LF, LF, CR or the CR CR LF that a text-mode
// write of CR LF produces on Windows.
std::vector<Line> physicalLines(const QByteArray& data)
{
    std::vector<Line> lines;
    int number = 1;
    qsizetype start = 0;
    const qsizetype size = data.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = data[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back({data.sliced(start, i - start), number++});
        // CR LF is tested before CR CR LF. If neither fits, one CR is a break of its own, and a
        // second one then gives an empty line.
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
            i += 2;
        else if (c == '\r' && i + 2 < size && data[i + 1] == '\r' && data[i + 2] == '\n')
            i += 3;
        else
            ++i;
        start = i;
    }
    // The rest without a break is a line too, unless it is empty.
    if (start < size)
        lines.push_back({data.sliced(start), number});
    return lines;
}

QString decodeParamValue(QByteArrayView raw)
{
    QByteArrayView text = trimmed(raw);
    // Quotes are removed only as a pair around the whole value.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.sliced(1, text.size() - 2);
    // RFC 6868: ^n, ^' and ^^ stand for a line break, a quote and a caret.
    QByteArray plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 'N' || next == '\'' || next == '^') {
                // "a^'b" becomes a, a double quote, b. A caret before any other character is kept,
                // and that character is handled in the next round. Working on bytes is possible
                // because no byte of a multi-byte UTF-8 character equals an ASCII one.
                plain += next == '\'' ? '"' : next == '^' ? '^' : '\n';
                ++i;
                continue;
            }
        }
        plain += text[i];
    }
    return TextDecoding::fromUnknown(plain);
}

// Splits at `separator` outside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(start));
    return parts;
}

// A parsed line with its value still in file bytes. It owns copies, because it waits for the end
// of its card while the line buffer is reused for the next line.
struct RawProperty
{
    QString group;
    QString name;
    QList<std::pair<QString, QStringList>> params;
    QByteArray value;
    bool quotedPrintable = false;
    bool base64 = false;
    // A parameter without "=" was seen, a sign of version 2.1.
    bool bareParams = false;
};

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '/';
}

// Where the value starts: at the first colon outside the parameters'
// quotes; -1 when there is none.
qsizetype valueColon(QByteArrayView line)
{
    bool quoted = false;
    bool inParams = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ';')
            inParams = true;
        // Quotes count only after the first semicolon. In TEL;TYPE="a:b":123 the colon at 11 is
        // inside quotes, so the one at 14 is returned.
        if (c == '"' && inParams)
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    // An unclosed quote in the parameters must not swallow the value.
    return line.indexOf(':');
}

// "group.NAME"; false when the name is empty or holds a character no
// name has.
bool takeName(QByteArrayView fullName, RawProperty& property)
{
    // The last dot separates, so "item1.TEL" has the group "item1". The group keeps its case; the
    // name is put in upper case for the comparisons that follow.
    const qsizetype dot = fullName.lastIndexOf('.');
    QByteArrayView group;
    if (dot >= 0) {
        group = fullName.first(dot);
        fullName = fullName.sliced(dot + 1);
    }
    if (fullName.isEmpty())
        return false;
    for (const char c : fullName) {
        if (!isNameChar(c))
            return false;
    }
    property.group = QString::fromLatin1(group);
    property.name = QString::fromLatin1(fullName).toUpper();
    return true;
}

// "key=value", "TYPE=a,b" or a bare value as vCard 2.1 writes it ("HOME",
// "QUOTED-PRINTABLE").
void addParam(QByteArrayView param, RawProperty& property)
{
    const qsizetype equals = param.indexOf('=');
    QString key;
    QStringList values;
    if (equals < 0) {
        property.bareParams = true;
        const QString bare = QString::fromLatin1(param).toUpper();
        // "8BIT" and "7BIT" need no decoding but are listed so that they don't turn up as types.
        const bool encoding = bare == u"QUOTED-PRINTABLE" || bare == u"BASE64" || bare == u"B" ||
                              bare == u"8BIT" || bare == u"7BIT";
        key = encoding ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
        values.append(bare);
    } else {
        key = QString::fromLatin1(trimmed(param.first(equals))).toUpper();
        const QByteArrayView rest = param.sliced(equals + 1);
        if (key == u"TYPE") {
            // Types never contain commas, so a quoted list is a list too.
            for (const QByteArrayView item : splitOutsideQuotes(rest, ',')) {
                // TYPE="home,work" reaches this loop as one quoted item; with the quotes gone it
                // splits into two types.
                for (const QString& type : decodeParamValue(item).split(u','))
                    values.append(type.trimmed());
            }
        } else {
            values.append(decodeParamValue(rest));
        }
    }
    // Bare and named encodings meet here. If a line gives several, the last one sets both flags.
    if (key == u"ENCODING" && !values.isEmpty()) {
        const QString encoding = values.constFirst().toUpper();
        property.quotedPrintable = encoding == u"QUOTED-PRINTABLE";
        property.base64 = encoding == u"B" || encoding == u"BASE64";
    }
    property.params.append({key, values});
}

// "group.NAME;param=value:text" into its parts; false when the line has no
// name or no colon.
bool parseContentLine(QByteArrayView line, RawProperty& property)
{
    const qsizetype colon = valueColon(line);
    if (colon < 0)
        return false;
    const QList<QByteArrayView> parts = splitOutsideQuotes(line.first(colon), ';');
    if (!takeName(trimmed(parts.constFirst()), property))
        return false;
    // Part 0 was the name. Empty parts, as in "TEL;;HOME:", are skipped.
    for (qsizetype p = 1; p < parts.size(); ++p) {
        const QByteArrayView param = trimmed(parts[p]);
        if (!param.isEmpty())
            addParam(param, property);
    }
    // Not trimmed, since blanks at the edges may belong to the text; the assembler trims where it
    // needs a keyword.
    property.value = line.sliced(colon + 1).toByteArray();
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Gives bytes, not text: "=C3=BC" becomes C3 BC, which is "ü" only once the character set is
// applied. Soft line breaks were already joined by VCardLines. An "=" without two hex digits
// behind it is kept as it stands.
QByteArray fromQuotedPrintable(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

// The escapes of 3.0 and 4.0; version 2.1 knows only "\;" inside structured
// values, so there every other backslash is text.
QString unescaped(QStringView text, VCardVersion version)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        if (version == VCardVersion::V21) {
            out += c;
            continue;
        }
        if (next == u'n' || next == u'N')
            out += u'\n';
        else if (next == u'\\' || next == u',' || next == u';' || next == u':')
            out += next;
        else {
            out += c;
            continue;
        }
        // Skipping the escaped character is what makes a double backslash followed by n come out
        // as a backslash and an n, not as a line break.
        ++i;
    }
    return out;
}

// Splitting has to come before unescaping, or an escaped semicolon would look like a separator.
// "Fuß;Luisa\;Anna" gives "Fuß" and "Luisa;Anna". Empty parts are kept, because a component is
// known by its position.
QStringList structuredComponents(QStringView text, VCardVersion version)
{
    QStringList components;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (version == VCardVersion::V21) {
                if (next == u';') {
                    current += next;
                    ++i;
                } else {
                    current += c;
                }
                continue;
            }
            // The pair is copied untouched, so the semicolon in it does not split; unescaped()
            // resolves it when the part is complete.
            current += c;
            current += next;
            ++i;
        } else if (c == u';') {
            components.append(version == VCardVersion::V21 ? current : unescaped(current, version));
            current.clear();
        } else {
            current += c;
        }
    }
    components.append(version == VCardVersion::V21 ? current : unescaped(current, version));
    return components;
}

// A card whose END has not been read. The version stays empty until a VERSION line comes;
// looksLike21 then helps to guess it.
struct PendingCard
{
    std::vector<RawProperty> properties;
    QByteArray version;
    bool looksLike21 = false;
};

// Decodes a card and moves its contents out, so the caller must drop the pending card afterwards.
VCard finished(PendingCard& pending)
{
    // 3.0 is assumed for a version not named here, and for none at all unless quoted-printable or
    // a bare parameter points to 2.1.
    VCardVersion version = VCardVersion::V30;
    if (pending.version == "2.1" || (pending.version.isEmpty() && pending.looksLike21))
        version = VCardVersion::V21;
    else if (pending.version == "4.0")
        version = VCardVersion::V40;

    VCard card;
    card.reserve(qsizetype(pending.properties.size()));
    for (RawProperty& raw : pending.properties) {
        // The transfer encoding is undone before the character set is applied: "=FC" with
        // CHARSET=ISO-8859-1 is first the byte FC and then "ü".
        const QByteArray bytes =
            raw.quotedPrintable ? fromQuotedPrintable(raw.value) : std::move(raw.value);
        // The first CHARSET counts. It is copied here because the parameters are moved away below.
        const QStringList charset = [&] {
            for (const auto& [key, values] : raw.params) {
                if (key == u"CHARSET")
                    return values;
            }
            return QStringList();
        }();
        const QString text =
            TextDecoding::fromCharset(bytes, charset.isEmpty() ? QString() : charset.first());
        VCardProperty property;
        property.group = std::move(raw.group);
        property.name = std::move(raw.name);
        property.params = std::move(raw.params);
        // Both forms start from the same escaped text; the unescaped value no longer shows which
        // semicolons were separators.
        property.value = unescaped(text, version);
        property.components = structuredComponents(text, version);
        card.append(std::move(property));
    }
    return card;
}

// Decided by the encoding or by the name, so a PHOTO that holds only a link is skipped as well.
bool isBinary(const RawProperty& property)
{
    if (property.base64)
        return true;
    return property.name == u"PHOTO" || property.name == u"LOGO" || property.name == u"SOUND" ||
           property.name == u"KEY";
}

// Cards nest (2.1's AGENT holds one); a file of BEGIN lines alone must not
// pile up open cards. Deeper, the innermost card ends as if its END came.
constexpr std::size_t MaxNesting = 100;

// Content lines into cards, each handed over once its END is read.
class CardAssembler final
{
public:
    // The sink and the report are kept by reference and must outlive the assembler.
    CardAssembler(const VCardReader::CardSink& sink, VCardReader::Report& report)
        : m_sink(sink)
        , m_report(report)
    {}

    void line(const VCardLines::Line& line)
    {
        RawProperty property;
        if (!parseContentLine(line.text, property)) {
            m_report.unreadableLines.add(line.number);
            return;
        }
        const QByteArrayView value = trimmed(property.value);
        if (property.name == u"BEGIN") {
            if (equalsNoCase(value, "VCARD")) {
                // With 100 cards open, the next BEGIN first closes the innermost one, so the stack
                // stays at 100.
                if (m_open.size() >= MaxNesting)
                    finishInnermost();
                m_open.emplace_back();
            }
            // A BEGIN with another value opens nothing and is not stored as a property.
            return;
        }
        if (property.name == u"END") {
            // An END with no card open is passed over.
            if (equalsNoCase(value, "VCARD") && !m_open.empty())
                finishInnermost();
            return;
        }
        // A property outside any card opens one, so a card that lacks its BEGIN line is still
        // read.
        if (m_open.empty())
            m_open.emplace_back();
        PendingCard& card = m_open.back();
        // This comes before the lines below, so a skipped property neither hints at version 2.1
        // nor counts as a cut line.
        if (isBinary(property)) {
            ++m_report.skippedBinary;
            return;
        }
        if (property.name == u"VERSION")
            card.version = value.toByteArray();
        card.looksLike21 = card.looksLike21 || property.quotedPrintable || property.bareParams;
        // A cut property is reported but kept with the beginning of its value.
        if (line.cut)
            m_report.cutLines.add(line.number);
        card.properties.push_back(std::move(property));
    }

    // Cards whose END never came still count.
    void finish()
    {
        // Innermost first, as with END lines. Cards that hold no property are dropped here.
        while (!m_open.empty()) {
            if (m_open.back().properties.empty())
                m_open.pop_back();
            else
                finishInnermost();
        }
    }

private:
    void finishInnermost()
    {
        VCard card = finished(m_open.back());
        // Off the stack before the sink runs, so the card can't be handed over again if the sink
        // throws.
        m_open.pop_back();
        m_sink(std::move(card));
    }

    const VCardReader::CardSink& m_sink;
    VCardReader::Report& m_report;
    std::vector<PendingCard> m_open;
};

// Everything a read needs, fed with chunks of the file.
class CardReading final
{
public:
    // Wires the stages together from last to first. The handler captures this object and the
    // stages refer to one another, so it must stay where it was built.
    CardReading(const VCardReader::CardSink& sink, qsizetype lineLimit)
        : m_cards(sink, m_report)
        , m_lines(lineLimit, [this](const VCardLines::Line& line) { m_cards.line(line); })
        , m_utf8(m_lines)
    {}

    void feed(QByteArrayView bytes) { m_utf8.feed(bytes); }

    VCardReader::Report finish()
    {
        // The line splitter goes first, since it may still deliver a last line that belongs to an
        // open card. The report is moved out, so this is called once.
        m_utf8.finish();
        m_cards.finish();
        return std::move(m_report);
    }

private:
    // The order of these members matters: they are initialised from top to bottom, and each later
    // one takes a reference to an earlier one.
    VCardReader::Report m_report;
    CardAssembler m_cards;
    VCardLines m_lines;
    Utf8Lines m_utf8;
};

} // namespace

bool VCardReader::startsLikeVCard(QByteArrayView bytes)
{
    // The bound also limits the view for shorter input, where first(4096) would reach past the
    // end.
    const QByteArray start = asUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 4096)));
    for (const Line& line : physicalLines(start)) {
        const QByteArrayView text = trimmed(line.text);
        // The first line that isn't blank decides, case aside; blank lines alone give false.
        if (!text.isEmpty())
            return text.toByteArray().toUpper().startsWith("BEGIN:VCARD");
    }
    return false;
}

bool VCardReader::containsVCard(QByteArrayView bytes)
{
    const QByteArray start = asUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 4096)));
    for (const Line& line : physicalLines(start)) {
        // Here the marker may come on a later line, behind other text.
        if (trimmed(line.text).toByteArray().toUpper().startsWith("BEGIN:VCARD"))
            return true;
    }
    return false;
}

VCardReader::Report VCardReader::read(ImportInput& input, const CardSink& sink, qsizetype lineLimit)
{
    CardReading reading(sink, lineLimit);
    // An empty chunk ends the loop, so it stands for the end of the input.
    for (QByteArrayView chunk = input.next(); !chunk.isEmpty(); chunk = input.next())
        reading.feed(chunk);
    return reading.finish();
}

VCardReader::Result VCardReader::read(QByteArrayView bytes)
{
    Result result;
    // A named object, because the assembler keeps only a reference to the sink; one made in the
    // call below would be gone before feed() runs.
    const CardSink keep = [&result](VCard&& card) { result.cards.append(std::move(card)); };
    CardReading reading(keep, ImportLimits().valueBytes);
    reading.feed(bytes);
    // Assigns only the report part of the result; the cards gathered by the sink stay. finish()
    // may still add cards, so the result is complete only after this line.
    static_cast<Report&>(result) = reading.finish();
    return result;
}
