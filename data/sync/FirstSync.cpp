/*
 * Folds a card into a row without dropping the card's differing text. Name, address and birthday
 * fill an empty cell or go to info under a label, and phone numbers are matched by their digits.
 * Info is split on both sides into the labelled lines at its top and the note below; each part
 * gains the lines the row lacks, and the parts are joined again.
 */
#include "FirstSync.h"

#include "ContactMapping.h"
#include "DuplicateCheck.h"
#include "FileForm.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString LineBreak = u"\r\n"_s;

// Text kept in info has to fit one line, so the parts of a cell are joined with commas and blank
// ones dropped: "Weg 1", "" and " Bonn" give "Weg 1, Bonn".
QString oneLine(const QString& text)
{
    QStringList parts = text.split(LineBreak);
    for (QString& part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    return parts.join(u", "_s);
}

// The stage of a labelled line at the top of info (E-Mail first, further
// addresses last), as an export reads them; -1 for a line of the note.
int stageOf(const QString& line)
{
    // The position in this array is the stage, 0 for Email to 4 for Nickname; an address line gets
    // 5. The sort in combined and the split in partsOf both depend on this order.
    constexpr ContactMapping::Line Lines[] = {
        ContactMapping::Line::Email, ContactMapping::Line::Company, ContactMapping::Line::Position,
        ContactMapping::Line::Web, ContactMapping::Line::Nickname};
    for (int stage = 0; stage < int(std::size(Lines)); ++stage) {
        if (line.startsWith(ContactMapping::lineLabel(Lines[stage]) + u": "_s))
            return stage;
    }
    const QString address = ContactMapping::lineLabel(ContactMapping::Line::Address);
    if (line.startsWith(address + u": "_s) ||
        (line.startsWith(address + u" ("_s) && line.contains(u"): "_s)))
        return int(std::size(Lines));
    return -1;
}

struct InfoParts
{
    QStringList labelled;
    QStringList note;
};

// The labelled block ends at the first line whose stage is below the one before it. Stages 0, 2,
// 2, 1 put three lines in the block and leave the fourth, with all that follows, to the note. A
// plain line has -1 and so ends the block at once.
InfoParts partsOf(const QString& info)
{
    InfoParts parts;
    if (info.isEmpty())
        return parts;
    const QStringList lines = info.split(LineBreak);
    qsizetype i = 0;
    int stage = 0;
    for (; i < lines.size(); ++i) {
        const int own = stageOf(lines[i]);
        if (own < stage)
            break;
        stage = own;
        parts.labelled.append(lines[i]);
    }
    parts.note = lines.sliced(i);
    return parts;
}

// One shared digit string is enough to count a number as known. The known list grows with each
// number added, so a number the card holds twice comes in once. A number that yields no digits
// matches nothing and is added unless it is blank.
QString phones(const QString& row, const QString& card)
{
    QList<ContactMapping::Phone> all = ContactMapping::phones(row);
    QStringList known = DuplicateCheck::phoneDigits(row);
    for (const ContactMapping::Phone& phone : ContactMapping::phones(card)) {
        const QStringList digits = DuplicateCheck::phoneDigits(phone.number);
        const bool there = std::any_of(digits.cbegin(), digits.cend(), [&](const QString& number) {
            return known.contains(number);
        });
        if (!there && !phone.number.trimmed().isEmpty()) {
            all.append(phone);
            known += digits;
        }
    }
    return ContactMapping::phoneCell(all);
}

} // namespace

QString FirstSync::nameLabel()
{
    return u"Name laut Server"_s;
}

QString FirstSync::addressLabel()
{
    return u"Adresse laut Server"_s;
}

QString FirstSync::birthdayLabel()
{
    return u"Geburtstag laut Server"_s;
}

QString FirstSync::noteLabel()
{
    return u"Notiz laut Server"_s;
}

Contact FirstSync::combined(const Contact& row, const Contact& card)
{
    Contact result = row;
    QStringList kept;
    const auto take = [&](QString Contact::*cell, const QString& label) {
        const QString& theirs = card.*cell;
        QString& mine = result.*cell;
        if (theirs.isEmpty() || theirs == mine)
            return;
        if (mine.isEmpty())
            mine = theirs;
        else
            kept.append(label + u": "_s + oneLine(theirs));
    };
    take(&Contact::name, nameLabel());
    take(&Contact::adresse, addressLabel());
    take(&Contact::geburtstag, birthdayLabel());
    result.telefon = phones(row.telefon, card.telefon);

    // Info: the card's labelled lines the row lacks join the row's, in the
    // order an export reads them; the card's note lines the row lacks come
    // after the row's note, labelled once.
    InfoParts mine = partsOf(row.info);
    const InfoParts theirs = partsOf(card.info);
    // The whole info is searched, not just the matching part, so a line the row holds in its note
    // is not added again as a labelled one.
    const QStringList rowLines = row.info.split(LineBreak);
    for (const QString& line : theirs.labelled) {
        if (!rowLines.contains(line))
            mine.labelled.append(line);
    }
    // Appended lines may have a lower stage than the row's last, and partsOf would then count them
    // to the note. The stable sort puts them in place and keeps the row's lines ahead of the
    // card's within a stage.
    std::stable_sort(mine.labelled.begin(), mine.labelled.end(),
                     [](const QString& a, const QString& b) { return stageOf(a) < stageOf(b); });
    QStringList missingNote;
    for (const QString& line : theirs.note) {
        if (!rowLines.contains(line))
            missingNote.append(line);
    }
    while (!missingNote.isEmpty() && missingNote.constLast().trimmed().isEmpty())
        missingNote.removeLast();
    if (!missingNote.isEmpty() && missingNote.constFirst().trimmed().isEmpty())
        missingNote.removeFirst();
    // A row without a note of its own takes the card's as it is.
    const bool rowHasNote = std::any_of(mine.note.cbegin(), mine.note.cend(),
                                        [](const QString& l) { return !l.trimmed().isEmpty(); });
    // Lines that a pairing before already labelled (sent, then cut off
    // before it was saved here) keep their label alone.
    const auto labelled = [](const QString& line) {
        for (const QString& label : {FirstSync::nameLabel(), FirstSync::addressLabel(),
                                     FirstSync::birthdayLabel(), FirstSync::noteLabel()}) {
            if (line.startsWith(label + u": "_s))
                return true;
        }
        return false;
    };
    if (!missingNote.isEmpty() && rowHasNote && !labelled(missingNote.constFirst()))
        missingNote.first() = noteLabel() + u": "_s + missingNote.constFirst();
    QStringList lines = mine.labelled + mine.note;
    // Empty lines at the end of the row's info go only when something is appended after them.
    while (!lines.isEmpty() && lines.constLast().isEmpty() &&
           (!kept.isEmpty() || !missingNote.isEmpty()))
        lines.removeLast();
    lines += kept + missingNote;
    result.info = lines.join(LineBreak);
    // Both inputs came in the file's form, but the assembled cells are new text and have to be
    // brought into it again.
    return FileForm::of(result);
}
