/*
 * Converts both ways between a card's properties and the five text cells. toContact() works in a
 * fixed order: birthdayOf() may take a line out of the note, infoOf() then compares the e-mail
 * addresses with what is left, and the override properties come last and win. standardCard() says
 * the cells in standard properties. toCard() reads that card back through toContact() and adds an
 * override for each cell that came back different, so a change to either direction affects which
 * overrides are written.
 */
#include "ContactMapping.h"

#include "AddressText.h"
#include "BirthdayText.h"
#include "ContactUid.h"
#include "InfoEmails.h"
#include "InfoLines.h"
#include "PersonName.h"
#include "PhoneLabels.h"
#include "TextDecoding.h"
#include "VCardWriter.h"

#include <QHash>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString BirthdayPrefix = u"Geburtstag: "_s;

// toCard() writes and takeOverrides() reads through this one table, so the two directions cannot
// disagree about which property carries which cell.
struct Override
{
    const char16_t* property;
    QString Contact::*cell;
};

const std::array<Override, 5> Overrides = {{
    {u"X-ORDALIS-NAME", &Contact::name},
    {u"X-ORDALIS-TELEFON", &Contact::telefon},
    {u"X-ORDALIS-ADRESSE", &Contact::adresse},
    {u"X-ORDALIS-GEBURTSTAG", &Contact::geburtstag},
    {u"X-ORDALIS-INFO", &Contact::info},
}};

// For values that must stay on one line of a cell, since a line break in them would start a new
// info line.
QString flat(QStringView text)
{
    QString out = TextDecoding::withCrLf(text);
    out.replace(u"\r\n"_s, u" "_s);
    return out;
}

// The result points into `card`, which must stay alive and unchanged while it is used. The stable
// sort keeps properties of equal preference in the card's order.
QList<const VCardProperty*> byPreference(const VCard& card, QStringView name)
{
    QList<const VCardProperty*> found;
    for (const VCardProperty& property : card) {
        if (property.name == name)
            found.append(&property);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
        return a->preference() < b->preference();
    });
    return found;
}

// A plain value is only trimmed. A tel: URI loses its scheme and its parameters except the
// extension: "tel:+49-30-1234;ext=56" gives "+49-30-1234 Durchwahl 56".
QString telephoneNumber(const QString& value)
{
    QStringView number = QStringView(value).trimmed();
    if (!number.startsWith(u"tel:", Qt::CaseInsensitive))
        return number.toString();
    number = number.sliced(4);
    const QList<QStringView> parts = number.split(u';');
    QString text = parts.constFirst().toString();
    for (const QStringView part : parts.sliced(1)) {
        if (part.startsWith(u"ext=", Qt::CaseInsensitive))
            text += u" Durchwahl "_s + part.sliced(4);
    }
    return text;
}

void addProperty(VCard& card, const QString& name, const QString& value,
                 QList<std::pair<QString, QStringList>> params = {}, const QString& group = {})
{
    VCardProperty property;
    property.group = group;
    property.name = name;
    property.params = std::move(params);
    property.value = value;
    // The whole value counts as one component, even if it contains a semicolon; addStructured()
    // replaces this for properties that have parts.
    property.components = {value};
    card.append(std::move(property));
}

void addStructured(VCard& card, const QString& name, const QStringList& components,
                   QList<std::pair<QString, QStringList>> params = {}, const QString& group = {})
{
    addProperty(card, name, components.join(u';'), std::move(params), group);
    // The property just appended is the last one; its joined value and its separate parts have to
    // describe the same text.
    card.last().components = components;
}

// A label that no TYPE stands for travels the way Apple writes it: a group
// for the property and an X-ABLabel in the same group. Where its words name
// a kind ("Handy", "Arbeit"), the TYPE says so too, for readers that know
// no X-ABLabel.
qsizetype addLabelled(VCard& card, const QString& name, const QStringList& components,
                      const QString& label, QStringList types, int& groups)
{
    QList<std::pair<QString, QStringList>> params;
    QString group;
    if (!label.isEmpty()) {
        // A result from types() means that TYPE alone can stand for the label. Otherwise
        // kindTypes() gives what the words suggest, and the label itself must travel too.
        std::optional<QStringList> known = PhoneLabels::types(label);
        QStringList kinds = known ? *known : PhoneLabels::kindTypes(label);
        // An address is at home or at work; the other kinds are a phone's.
        if (name == u"ADR" &&
            kinds.removeIf([](const QString& type) { return type != u"HOME" && type != u"WORK"; }))
            known.reset();
        types = kinds + types;
        if (!known) {
            // The caller's counter runs on through the whole card ("item1", "item2"), so that no
            // two labelled properties share a group and with it a label.
            group = u"item"_s + QString::number(++groups);
            addProperty(card, u"X-ABLABEL"_s, label, {}, group);
        }
    }
    if (!types.isEmpty())
        params.append({u"TYPE"_s, types});
    // Puts the property before its label, which was appended just above. A card of 3 properties
    // has 4 with the label, so the property goes in at index 3 and the label moves to 4. The index
    // is returned because the property need not be the last one.
    const qsizetype at = group.isEmpty() ? card.size() : card.size() - 1;
    VCard single;
    addStructured(single, name, components, params, group);
    card.insert(at, single.constFirst());
    return at;
}

} // namespace

QString ContactMapping::lineLabel(Line line)
{
    switch (line) {
    case Line::Email:
        return u"E-Mail"_s;
    case Line::Company:
        return u"Firma"_s;
    case Line::Position:
        return u"Position"_s;
    case Line::Web:
        return u"Web"_s;
    case Line::Nickname:
        return u"Spitzname"_s;
    case Line::Address:
        return u"Adresse"_s;
    }
    return {};
}

// The inverse of phones(): a number with a label becomes "030 12 (privat)", one without stays
// bare, and "; " separates them. A change to this form has to be made in both.
QString ContactMapping::phoneCell(const QList<Phone>& phones)
{
    QStringList parts;
    for (const Phone& phone : phones)
        parts.append(phone.label.isEmpty() ? phone.number
                                           : phone.number + u" ("_s + phone.label + u')');
    return parts.join(u"; "_s);
}

QStringList ContactMapping::emails(const Contact& contact)
{
    // The flag says whether the address cell is filled. standardCard() passes the same one, so
    // that both split info alike.
    return InfoLines::of(contact.info, !contact.adresse.isEmpty()).emails();
}

QList<ContactMapping::Phone> ContactMapping::phones(QStringView cell)
{
    QList<Phone> phones;
    // Splitting an empty cell would give one empty part, and so a phone without a number.
    if (cell.isEmpty())
        return phones;
    for (const QStringView part : cell.split(u"; "_s)) {
        // The last " (" counts, so brackets inside the number stay in it, and it must have text
        // before it. In "030 12 (privat)", 15 characters long, it stands at 6: the number is the
        // first 6 characters, the label the 15 - 6 - 3 = 6 from position 8.
        const qsizetype open = part.lastIndexOf(u" (");
        if (part.endsWith(u')') && open > 0)
            phones.append({part.first(open).toString(),
                           part.sliced(open + 2, part.size() - open - 3).toString()});
        else
            phones.append({part.toString(), QString()});
    }
    return phones;
}

namespace {

// The labels of a card's properties: Apple's X-ABLabel of the group, else
// the types.
class Labels final
{
public:
    explicit Labels(const VCard& card)
    {
        // Collected before any property is looked up, because a label may stand after the property
        // it belongs to. Groups are compared in lower case, and the last label of a group wins.
        for (const VCardProperty& property : card) {
            if (property.name == u"X-ABLABEL" && !property.group.isEmpty())
                m_apple.insert(property.group.toLower(), property.value);
        }
    }
    QString of(const VCardProperty& property) const
    {
        return PhoneLabels::fromProperty(property, property.group.isEmpty()
                                                       ? QString()
                                                       : m_apple.value(property.group.toLower()));
    }

private:
    QHash<QString, QString> m_apple;
};

QString nameOf(const VCard& card)
{
    // The first FN that is not blank is taken with its outer blanks, so that a name written by an
    // export comes back unchanged.
    for (const VCardProperty& property : card) {
        if (property.name == u"FN" && !property.value.trimmed().isEmpty())
            return TextDecoding::withCrLf(property.value);
    }
    for (const VCardProperty& property : card) {
        if (property.name != u"N")
            continue;
        // Prefix, given name, additional names, family name, suffix.
        QStringList parts;
        // N starts with the family name, so "Muster;Anna;;Dr.;" is put together as "Dr. Anna
        // Muster", the empty parts left out.
        for (const qsizetype index : {3, 1, 2, 0, 4}) {
            const QString part = flat(property.component(index)).trimmed();
            if (!part.isEmpty())
                parts.append(part);
        }
        if (!parts.isEmpty())
            return parts.join(u' ');
        // Only the first N is looked at; if it is empty, the fallbacks below decide.
        break;
    }
    // A card without any name still needs something to be found by in the
    // list: its company, else its first e-mail address.
    for (const QStringView fallback : {u"ORG", u"EMAIL"}) {
        for (const VCardProperty& property : card) {
            if (property.name == fallback && !flat(property.component(0)).trimmed().isEmpty())
                return flat(property.component(0)).trimmed();
        }
    }
    return {};
}

// The birthday cell, and the note without the line that carried a birthday
// that is no date.
QString birthdayOf(const VCard& card, QString& note)
{
    // The first BDAY settles the cell, even if its value is no date and is taken as text; the note
    // then stays as it is.
    for (const VCardProperty& property : card) {
        if (property.name != u"BDAY")
            continue;
        const std::optional<BirthdayText::Date> date = BirthdayText::fromProperty(property);
        return date ? BirthdayText::cellText(*date) : flat(property.value).trimmed();
    }
    // Undoes what standardCard() does with a birthday that is no date: it puts it on the first
    // line of the note, so only the start is checked.
    if (!note.startsWith(BirthdayPrefix))
        return {};
    const qsizetype end = note.indexOf(u"\r\n"_s);
    // In "Geburtstag: Ostern", CR LF, "Ruft an", the prefix takes 12 characters and the break
    // stands at 18: the cell gets the 6 characters from 12, and the note goes on at 20. Without a
    // break, all the text is the birthday and the note becomes empty.
    const QString birthday =
        note.sliced(BirthdayPrefix.size(), (end < 0 ? note.size() : end) - BirthdayPrefix.size());
    note = end < 0 ? QString() : note.sliced(end + 2);
    return birthday;
}

QString noteOf(const VCard& card)
{
    QStringList notes;
    for (const VCardProperty& property : card) {
        if (property.name == u"NOTE" && !property.value.isEmpty())
            notes.append(TextDecoding::withCrLf(property.value));
    }
    return notes.join(u"\r\n"_s);
}

// The card's e-mail addresses but those that the note names where an
// export finds them (a labelled line, or one alone on a line): they are
// in info already, and the export wrote them as properties too.
QStringList emailsBesides(const VCard& card, const QString& note)
{
    QStringList emails;
    for (const VCardProperty* email : byPreference(card, u"EMAIL"))
        emails.append(email->value.trimmed());
    // standardCard() writes the note's addresses after those of the info lines, so each one found
    // removes a single match from the end. With x, y, x on the card and x in the note, x and y
    // remain in their order; removing every match would lose the info line for x.
    const QStringList inNote = InfoEmails::inText(note);
    for (auto found = inNote.crbegin(); found != inNote.crend(); ++found) {
        const qsizetype at = emails.lastIndexOf(*found);
        if (at >= 0)
            emails.removeAt(at);
    }
    return emails;
}

QList<ContactMapping::Phone> phonesOf(const VCard& card, const Labels& labels)
{
    QList<ContactMapping::Phone> phones;
    // The order of preference makes the preferred number the first in the cell, which is the one
    // addPhones() marks on the way out.
    for (const VCardProperty* tel : byPreference(card, u"TEL")) {
        const QString number = flat(telephoneNumber(tel->value));
        if (!number.isEmpty())
            phones.append({number, labels.of(*tel)});
    }
    return phones;
}

// The lines for what has no cell of its own, but the addresses.
InfoLines infoOf(const VCard& card, const QString& note)
{
    using Line = ContactMapping::Line;
    InfoLines info;
    for (const QString& email : emailsBesides(card, note))
        info.add(Line::Email, flat(email));
    for (const VCardProperty& property : card) {
        if (property.name != u"ORG")
            continue;
        QStringList parts;
        // The parts of an organisation become one line: "Muster GmbH;Einkauf" gives "Muster GmbH,
        // Einkauf". addInfoLine() writes such a line back as a single part.
        for (const QString& part : property.components) {
            if (!part.trimmed().isEmpty())
                parts.append(part);
        }
        info.add(Line::Company, flat(parts.join(u", "_s)));
    }
    const std::pair<QStringView, Line> plain[] = {
        {u"TITLE", Line::Position}, {u"URL", Line::Web}, {u"NICKNAME", Line::Nickname}};
    // The outer loop goes over the kinds, so the lines come in the same order however the card
    // arranges its properties.
    for (const auto& [name, line] : plain) {
        for (const VCardProperty& property : card) {
            if (property.name == name)
                info.add(line, flat(property.value));
        }
    }
    return info;
}

QString uidOf(const VCard& card)
{
    for (const VCardProperty& property : card) {
        if (property.name == u"UID" && !property.value.trimmed().isEmpty())
            return property.value.trimmed();
    }
    return {};
}

// A cell an export could not say in standard properties, as it was.
void takeOverrides(const VCard& card, Contact& contact)
{
    // An override with an empty value counts too and empties the cell. The first property of each
    // name is used.
    for (const Override& override : Overrides) {
        for (const VCardProperty& property : card) {
            if (property.name == QStringView(override.property)) {
                // The encoded text is plain ASCII, so Latin-1 loses nothing; the UTF-8 appears
                // only once the percent signs are decoded.
                contact.*override.cell = TextDecoding::fromUtf8(
                    QByteArray::fromPercentEncoding(property.value.toLatin1()));
                break;
            }
        }
    }
}

void addPhones(VCard& card, const QList<ContactMapping::Phone>& numbers, VCardVersion version,
               int& groups)
{
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (numbers[i].number.isEmpty())
            continue;
        QStringList types;
        // The first number comes back first only if marked; one alone
        // needs no mark.
        const bool preferred = i == 0 && numbers.size() > 1;
        // Up to 3.0 the mark is one more TYPE; 4.0 has a parameter of its own for it, added below
        // once the property exists.
        if (preferred && version != VCardVersion::V40)
            types.append(u"PREF"_s);
        const qsizetype at =
            addLabelled(card, u"TEL"_s, {numbers[i].number}, numbers[i].label, types, groups);
        // The returned index is needed here, since with a labelled number the last property is the
        // X-ABLABEL.
        if (preferred && version == VCardVersion::V40)
            card[at].params.append({u"PREF"_s, {u"1"_s}});
    }
}

// A labelled line at the top of info as the property it stands for.
void addInfoLine(VCard& card, const InfoLines::Entry& entry, int& groups)
{
    using Line = ContactMapping::Line;
    switch (entry.line) {
    case Line::Email:
        addProperty(card, u"EMAIL"_s, entry.value);
        break;
    case Line::Company:
        addStructured(card, u"ORG"_s, {entry.value});
        break;
    case Line::Position:
        addProperty(card, u"TITLE"_s, entry.value);
        break;
    case Line::Web:
        addProperty(card, u"URL"_s, entry.value);
        break;
    case Line::Nickname:
        addProperty(card, u"NICKNAME"_s, entry.value);
        break;
    case Line::Address:
        // The label goes through addLabelled(), so an address kind becomes a TYPE or a grouped
        // X-ABLABEL, as with phones.
        addLabelled(card, u"ADR"_s, AddressText::toComponents(entry.value), entry.label, {},
                    groups);
        break;
    }
}

} // namespace

Contact ContactMapping::toContact(const VCard& card)
{
    const Labels labels(card);
    Contact contact;
    contact.name = nameOf(card);
    contact.telefon = phoneCell(phonesOf(card, labels));
    // Must stay a separate variable up to the end: birthdayOf() may shorten it, and the shortened
    // text is what infoOf() checks and what becomes the rest of info.
    QString note = noteOf(card);
    contact.geburtstag = birthdayOf(card, note);
    InfoLines info = infoOf(card, note);
    // addAddress() gets the address cell along with the info, as nothing else here fills that cell
    // before the overrides.
    for (const VCardProperty* adr : byPreference(card, u"ADR"))
        info.addAddress(contact.adresse, labels.of(*adr),
                        AddressText::fromComponents(adr->components));
    info.rest = note;
    contact.info = info.text();
    contact.uid = uidOf(card);
    // Has to come last, or a value worked out from the standard properties would replace the exact
    // cell.
    takeOverrides(card, contact);
    return contact;
}

VCard ContactMapping::standardCard(const Contact& contact, VCardVersion version)
{
    VCard card;
    addProperty(card, u"FN"_s, contact.name);
    const PersonName name = PersonName::split(contact.name);
    addStructured(card, u"N"_s, {name.family, name.given, QString(), name.prefix, name.suffix});

    // One counter for phones and addresses together, which keeps the group names unique within the
    // card.
    int groups = 0;
    addPhones(card, phones(contact.telefon), version, groups);

    // The address cell goes in without a label and before the addresses from info, so it is the
    // card's first ADR.
    if (!contact.adresse.isEmpty())
        addStructured(card, u"ADR"_s, AddressText::toComponents(contact.adresse));

    QString note;
    if (!contact.geburtstag.isEmpty()) {
        // A text that is no date cannot be a BDAY, so it becomes the note's first line, where
        // birthdayOf() looks for it.
        if (const std::optional<BirthdayText::Date> date =
                BirthdayText::fromCell(contact.geburtstag))
            card.append(BirthdayText::toProperty(*date, version));
        else
            note = BirthdayPrefix + contact.geburtstag;
    }

    const InfoLines info = InfoLines::of(contact.info, !contact.adresse.isEmpty());
    for (const InfoLines::Entry& entry : info.lead)
        addInfoLine(card, entry, groups);
    // Addresses further down the note stay in it and are the card's too.
    for (const QString& email : InfoEmails::inText(info.rest))
        addProperty(card, u"EMAIL"_s, email);
    if (!info.rest.isEmpty())
        note += (note.isEmpty() ? QString() : u"\r\n"_s) + info.rest;
    if (!note.isEmpty())
        addProperty(card, u"NOTE"_s, note);
    // The count 0 cannot tell two entries of one name apart. ContactExport therefore runs
    // ContactUid::assign() over the book before it makes cards.
    addProperty(card, u"UID"_s,
                contact.uid.isEmpty() ? ContactUid::derived(contact, 0) : contact.uid);
    return card;
}

VCard ContactMapping::toCard(const Contact& contact, VCardVersion version)
{
    VCard card = standardCard(contact, version);
    // Reads the card as a program reading this version would get it, so losses from the format
    // itself show up as well.
    const Contact back = toContact(VCardWriter(version).asRead(card));
    for (const Override& override : Overrides) {
        const QString& cell = contact.*override.cell;
        // An entry without a name but with a company shows the need: nameOf() would read the
        // company back as the name, so an empty X-ORDALIS-NAME goes along and keeps the cell
        // empty.
        if (back.*override.cell != cell)
            addProperty(card, QString::fromUtf16(override.property),
                        QString::fromLatin1(cell.toUtf8().toPercentEncoding()));
    }
    return card;
}
