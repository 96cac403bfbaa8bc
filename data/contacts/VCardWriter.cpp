#include "VCardWriter.h"

#include "TextDecoding.h"

#include <algorithm>

namespace {

bool isStructured(const QString& name)
{
    return name == u"N" || name == u"ADR" || name == u"ORG";
}

QString escapedText(QStringView text, VCardVersion version, bool structured)
{
    // Most values need no escape: copied whole, not a character at a time.
    const bool plain = std::none_of(text.begin(), text.end(), [&](QChar c) {
        if (version == VCardVersion::V21)
            return structured && c == u';';
        return c == u'\\' || c == u',' || c == u';' || c == u'\r' || c == u'\n';
    });
    if (plain)
        return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (version == VCardVersion::V21) {
            // Line breaks stay: the quoted-printable encoding carries them.
            // Only a structured value knows the escaped separator.
            if (c == u';' && structured)
                out += u"\\;";
            else
                out += c;
            continue;
        }
        if (c == u'\\' || c == u',' || c == u';') {
            out += u'\\';
            out += c;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u"\\n";
        } else {
            out += c;
        }
    }
    return out;
}

QString paramValue(const QString& value)
{
    QString clean = value;
    clean.replace(u'"', u'\'');
    clean.replace(u'\r', u' ');
    clean.replace(u'\n', u' ');
    if (clean.contains(u',') || clean.contains(u';') || clean.contains(u':'))
        return u'"' + clean + u'"';
    return clean;
}

// Readers strip blanks at the end of a line and fold long ones in ways of
// their own; quoted-printable keeps both safe.
bool needsQuotedPrintable(const QByteArray& line)
{
    if (line.size() > VCardWriter::MaxLineOctets || line.endsWith(' ') || line.endsWith('\t'))
        return true;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte < 0x20)
            return true;
    }
    return false;
}

// Quoted-printable with soft line breaks: every line, its "=" included,
// stays within 75 octets, and no line starts or ends with a bare blank,
// which readers would take for a fold or strip.
void appendQuotedPrintable(const QByteArray& prefix, const QByteArray& value, QByteArray& out)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    auto encoded = [&](unsigned char byte) {
        out += '=';
        out += Hex[byte >> 4];
        out += Hex[byte & 0xF];
    };
    // Evolution joins a soft line break only after an encoded octet: a
    // literal character before one is encoded when the break comes, and
    // the room for that is kept.
    constexpr qsizetype Room = VCardWriter::MaxLineOctets - 1 - 2;
    qsizetype lineStart = out.size();
    bool lastLiteral = false;
    out += prefix;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        const bool last = i + 1 == value.size();
        const bool atLineStart = out.size() == lineStart;
        const bool blank = byte == ' ' || byte == '\t';
        // A continuation line never starts with a plain letter: a reader
        // that looks for END:VCARD before it undoes the encoding would end
        // the card there.
        const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
        const bool literal = byte >= 0x20 && byte < 0x7F && byte != '=' &&
                             !((blank || letter) && atLineStart) && !(blank && last);
        qsizetype width = literal ? 1 : 3;
        // A soft line break never falls inside a character: readers that
        // decode each line on its own (vobject) refuse half of one.
        if ((byte & 0xC0) == 0xC0) {
            qsizetype end = i + 1;
            while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
                ++end;
            width = 3 * (end - i);
        }
        if (out.size() - lineStart + width > Room) {
            if (lastLiteral) {
                const auto previous = static_cast<unsigned char>(out.back());
                out.chop(1);
                encoded(previous);
            }
            out += "=\r\n";
            lineStart = out.size();
            lastLiteral = false;
            --i;
            continue;
        }
        if (literal)
            out += char(byte);
        else
            encoded(byte);
        lastLiteral = literal;
    }
    out += "\r\n";
}

// Folds at 75 octets, never inside a UTF-8 sequence.
void appendFolded(const QByteArray& line, QByteArray& out)
{
    qsizetype start = 0;
    qsizetype room = VCardWriter::MaxLineOctets;
    while (line.size() - start > room) {
        qsizetype end = start + room;
        while (end > start + 1 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        out += line.sliced(start, end - start);
        out += "\r\n ";
        start = end;
        room = VCardWriter::MaxLineOctets - 1;
    }
    out += line.sliced(start);
    out += "\r\n";
}

bool hasBreak(QStringView text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// A line break as a written card brings it back: 2.1 carries every one as
// CR LF inside its encoding, 3.0 and 4.0 as "\n", which reads as LF.
QString withWrittenBreaks(const QString& text, VCardVersion version)
{
    if (!hasBreak(text))
        return text;
    QString crLf = TextDecoding::withCrLf(text);
    if (version == VCardVersion::V21)
        return crLf;
    return crLf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Version 2.1 has no escape for a backslash: one that ends a part of a
// structured value, with the separator after it, reads as an escaped
// separator, and the two parts as one.
bool joinsParts(const VCardProperty& property, VCardVersion version)
{
    return version == VCardVersion::V21 && property.components.size() > 1 &&
           std::any_of(property.components.cbegin(), property.components.cend() - 1,
                       [](const QString& part) { return part.endsWith(u'\\'); });
}

} // namespace

VCardWriter::VCardWriter(VCardVersion version)
    : m_version(version)
{}

QByteArray VCardWriter::write(const QList<VCard>& cards) const
{
    QByteArray out;
    for (const VCard& card : cards)
        writeCard(card, out);
    return out;
}

void VCardWriter::writeCard(const VCard& card, QByteArray& out) const
{
    out += "BEGIN:VCARD\r\n";
    switch (m_version) {
    case VCardVersion::V21:
        out += "VERSION:2.1\r\n";
        break;
    case VCardVersion::V30:
        out += "VERSION:3.0\r\n";
        break;
    case VCardVersion::V40:
        out += "VERSION:4.0\r\n";
        break;
    }
    for (const VCardProperty& property : card) {
        if (property.name != u"VERSION" && property.name != u"BEGIN" && property.name != u"END")
            writeProperty(property, out);
    }
    out += "END:VCARD\r\n";
}

QByteArray VCardWriter::head(const VCardProperty& property) const
{
    QString text;
    if (!property.group.isEmpty())
        text += property.group + u'.';
    text += property.name;
    for (const auto& [key, values] : property.params) {
        if (key == u"TYPE" && m_version == VCardVersion::V21) {
            for (const QString& value : values)
                text += u';' + value.toUpper();
            continue;
        }
        QStringList written;
        for (const QString& value : values)
            written.append(paramValue(value));
        text += u';' + key + u'=' + written.join(u',');
    }
    return text.toUtf8();
}

QString VCardWriter::escapedValue(const VCardProperty& property) const
{
    if (!isStructured(property.name))
        return escapedText(property.value, m_version, false);
    QStringList parts;
    for (const QString& component : property.components)
        parts.append(escapedText(component, m_version, true));
    return parts.join(u';');
}

void VCardWriter::writeProperty(const VCardProperty& property, QByteArray& out) const
{
    if (m_version != VCardVersion::V21) {
        // Written in place and folded only when too long: most lines are
        // short, and an export writes hundreds of thousands of them.
        const qsizetype start = out.size();
        out += head(property);
        out += ':';
        out += escapedValue(property).toUtf8();
        if (out.size() - start <= MaxLineOctets) {
            out += "\r\n";
            return;
        }
        const QByteArray line = out.sliced(start);
        out.truncate(start);
        appendFolded(line, out);
        return;
    }
    const QByteArray name = head(property);
    QByteArray value = escapedValue(property).toUtf8();
    if (m_version == VCardVersion::V21) {
        // The line breaks of 2.1 values are CR LF inside the encoding.
        value.replace("\r\n", "\n");
        value.replace('\r', '\n');
        value.replace("\n", "\r\n");
        if (needsQuotedPrintable(name + ':' + value)) {
            appendQuotedPrintable(name + ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:", value, out);
            return;
        }
    }
    appendFolded(name + ':' + value, out);
}

VCard VCardWriter::asRead(const VCard& card) const
{
    // A structured value holds its parts joined, so its breaks show there.
    if (std::none_of(card.cbegin(), card.cend(), [this](const VCardProperty& property) {
            return hasBreak(property.value) || joinsParts(property, m_version);
        }))
        return card;
    VCard read = card;
    for (VCardProperty& property : read) {
        property.value = withWrittenBreaks(property.value, m_version);
        QStringList& parts = property.components;
        for (QString& part : parts)
            part = withWrittenBreaks(part, m_version);
        if (!joinsParts(property, m_version))
            continue;
        for (qsizetype i = 0; i + 1 < parts.size();) {
            if (!parts[i].endsWith(u'\\')) {
                ++i;
                continue;
            }
            parts[i].chop(1);
            parts[i] += u';' + parts[i + 1];
            parts.removeAt(i + 1);
        }
    }
    return read;
}
