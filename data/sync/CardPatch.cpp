#include "CardPatch.h"

#include "CardLines.h"
#include "ContactMapping.h"
#include "FileForm.h"
#include "VCardReader.h"
#include "VCardWriter.h"

#include <QSet>

#include <optional>

namespace {

using Line = CardLines::Line;

enum Cell
{
    Name,
    Telefon,
    Adresse,
    Geburtstag,
    Info,
};

// The cells a property of this name stands for; none for a property that
// is no cell's.
CardPatch::Cells ownersOf(const QByteArray& name)
{
    CardPatch::Cells owners{};
    if (name == "FN" || name == "N" || name == "X-ORDALIS-NAME")
        owners[Name] = true;
    else if (name == "TEL" || name == "X-ORDALIS-TELEFON")
        owners[Telefon] = true;
    else if (name == "ADR")
        owners[Adresse] = owners[Info] = true;
    else if (name == "X-ORDALIS-ADRESSE")
        owners[Adresse] = true;
    else if (name == "BDAY" || name == "X-ORDALIS-GEBURTSTAG")
        owners[Geburtstag] = true;
    else if (name == "EMAIL" || name == "ORG" || name == "TITLE" || name == "URL" ||
             name == "NICKNAME" || name == "NOTE" || name == "X-ORDALIS-INFO")
        owners[Info] = true;
    return owners;
}

// Each line's owners; a label takes those of the property in its group.
QList<CardPatch::Cells> owners(const QList<Line>& lines)
{
    QHash<QByteArray, CardPatch::Cells> ofGroup;
    for (const Line& line : lines) {
        if (!line.group.isEmpty() && line.name != "X-ABLABEL") {
            CardPatch::Cells& cells = ofGroup[line.group.toLower()];
            const CardPatch::Cells own = ownersOf(line.name);
            for (size_t c = 0; c < 5; ++c)
                cells[c] = cells[c] || own[c];
        }
    }
    QList<CardPatch::Cells> result;
    for (const Line& line : lines)
        result.append(line.name == "X-ABLABEL" ? ofGroup.value(line.group.toLower())
                                               : ownersOf(line.name));
    return result;
}

bool any(const CardPatch::Cells& owned, const CardPatch::Cells& cells)
{
    for (size_t c = 0; c < 5; ++c) {
        if (owned[c] && cells[c])
            return true;
    }
    return false;
}

VCardVersion versionOf(const QList<Line>& lines)
{
    for (const Line& line : lines) {
        if (line.name == "VERSION") {
            const QByteArray value = line.value().trimmed();
            if (value == "4.0")
                return VCardVersion::V40;
            if (value == "2.1")
                return VCardVersion::V21;
        }
    }
    return VCardVersion::V30;
}

// The lines a card of our own writes for `contact`, without BEGIN, VERSION,
// END and UID.
QList<Line> ownLines(const Contact& contact, VCardVersion version)
{
    QByteArray bytes;
    VCardWriter(version).writeCard(ContactMapping::toCard(contact, version), bytes);
    QList<Line> lines;
    for (Line& line : CardLines::of(bytes)) {
        if (line.name != "BEGIN" && line.name != "END" && line.name != "VERSION" &&
            line.name != "UID")
            lines.append(std::move(line));
    }
    return lines;
}

QByteArray uidLine(const QString& uid)
{
    // A UID is a plain text value: its separators are escaped.
    QString value = uid;
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u',', QStringLiteral("\\,"));
    value.replace(u';', QStringLiteral("\\;"));
    return "UID:" + value.toUtf8() + "\r\n";
}

// Whether the two lines give the same cells, each read alone: the same
// number with the same kind, the same organisation in other parts. The
// name counts only for the lines it owns: a card without one takes its
// name from the organisation or the e-mail address.
bool readAlike(const Line& server, const Line& ours, VCardVersion version)
{
    if (server.value() == ours.value() && server.raw == ours.raw)
        return true;
    const QByteArray head = version == VCardVersion::V40   ? "BEGIN:VCARD\r\nVERSION:4.0\r\n"
                            : version == VCardVersion::V21 ? "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                                                           : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const auto alone = [&](const Line& line) {
        return CardPatch::read(QByteArray(head + CardLines::joined({line}) + "END:VCARD\r\n"));
    };
    const Contact a = alone(server);
    const Contact b = alone(ours);
    for (size_t c = 0; c < 5; ++c) {
        if ((c != Name || ownersOf(server.name)[Name]) &&
            a.*FileForm::Cells[c] != b.*FileForm::Cells[c])
            return false;
    }
    return true;
}

// Builds the card from the server's lines: the lines of the cells in
// `replace` go, our lines for those cells come in where the first of them
// stood. With `keepAlike`, a server line that says exactly what one of
// ours says stays where it is, its parameters with it.
QList<Line> rebuilt(const QList<Line>& server, const QList<Line>& ours,
                    const CardPatch::Cells& replace, bool keepAlike, const QString& uid,
                    VCardVersion version)
{
    const QList<CardPatch::Cells> serverOwners = owners(server);
    const QList<CardPatch::Cells> ourOwners = owners(ours);
    QList<bool> pending(ours.size());
    for (qsizetype i = 0; i < ours.size(); ++i)
        pending[i] = any(ourOwners[i], replace);

    QList<Line> kept;
    qsizetype insertAt = -1;
    QSet<QByteArray> groups;
    for (qsizetype i = 0; i < server.size(); ++i) {
        const Line& line = server[i];
        if (!uid.isEmpty() && line.name == "UID")
            continue;
        if (any(serverOwners[i], replace)) {
            qsizetype alike = -1;
            for (qsizetype j = 0; keepAlike && line.group.isEmpty() && j < ours.size(); ++j) {
                if (pending[j] && ours[j].group.isEmpty() && ours[j].name == line.name &&
                    readAlike(line, ours[j], version)) {
                    alike = j;
                    break;
                }
            }
            if (alike < 0) {
                if (insertAt < 0)
                    insertAt = kept.size();
                continue;
            }
            pending[alike] = false;
        }
        if (line.name == "END" && insertAt < 0)
            insertAt = kept.size();
        if (!line.group.isEmpty())
            groups.insert(line.group.toLower());
        kept.append(line);
    }
    if (insertAt < 0)
        insertAt = kept.size();

    QList<Line> added;
    QHash<QByteArray, QByteArray> renamed;
    int next = 0;
    for (qsizetype i = 0; i < ours.size(); ++i) {
        if (!pending[i])
            continue;
        const Line& line = ours[i];
        if (line.group.isEmpty()) {
            added.append(line);
            continue;
        }
        // Our groups are numbered from 1 in every card; the server's card
        // may use those names for lines that stay.
        QByteArray& name = renamed[line.group.toLower()];
        while (name.isEmpty()) {
            name = "item" + QByteArray::number(++next);
            if (groups.contains(name))
                name.clear();
        }
        added.append(CardLines::regrouped(line, name));
    }
    if (!uid.isEmpty()) {
        Line line;
        line.raw = uidLine(uid);
        line.name = "UID";
        added.append(line);
    }
    for (qsizetype i = 0; i < added.size(); ++i)
        kept.insert(insertAt + i, added[i]);
    return kept;
}

} // namespace

Contact CardPatch::read(QByteArrayView vcard)
{
    const VCardReader::Result result = VCardReader::read(vcard);
    if (result.cards.isEmpty())
        return {};
    return FileForm::of(ContactMapping::toContact(result.cards.constFirst()));
}

QString CardPatch::uidOf(QByteArrayView vcard)
{
    const VCardReader::Result result = VCardReader::read(vcard);
    if (result.cards.isEmpty())
        return {};
    for (const VCardProperty& property : result.cards.constFirst()) {
        if (property.name == u"UID")
            return property.value.trimmed();
    }
    return {};
}

QByteArray CardPatch::patched(QByteArrayView card, const Contact& contact, const Cells& changed,
                              const QString& uid)
{
    const QList<Line> server = CardLines::of(card);
    const VCardVersion version = versionOf(server);
    const QList<Line> ours = ownLines(contact, version);
    const Contact wanted = FileForm::of(contact);

    // The gentlest first: only the changed cells, with the lines that say
    // what ours say left as they were; with info as well, whose note
    // carries a birthday that is no date; then the changed cells' lines
    // all new, as when their order changed; then every cell, which reads
    // back as the contact whatever else the server's card held.
    const Cells all{true, true, true, true, true};
    Cells withInfo = changed;
    withInfo[Info] = true;
    const std::pair<Cells, bool> attempts[] = {
        {changed, true}, {withInfo, true}, {changed, false}, {all, true}, {all, false}};
    QByteArray bytes;
    for (const auto& [cells, keepAlike] : attempts) {
        bytes = CardLines::joined(rebuilt(server, ours, cells, keepAlike, uid, version));
        if (read(bytes) == wanted)
            return bytes;
    }
    return bytes;
}

QByteArray CardPatch::fresh(const Contact& contact, const QString& uid)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n" + uidLine(uid);
    for (const Line& line : ownLines(contact, VCardVersion::V30))
        bytes += line.raw;
    return bytes + "END:VCARD\r\n";
}
