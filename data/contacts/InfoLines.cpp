/*
 * Splits an info cell into labelled lead lines and a free rest, and joins them again. text()
 * writes the lead in the order it was added, while of() accepts the simple lines only in the order
 * of `Simple` and the addresses after them. Lines added in another order would therefore come back
 * partly in the rest. Both directions separate lines with \r\n.
 */
#include "InfoLines.h"

#include "InfoEmails.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

using Line = ContactMapping::Line;

// In the order an import writes them; an address comes last.
constexpr std::array<Line, 5> Simple = {Line::Email, Line::Company, Line::Position, Line::Web,
                                        Line::Nickname};

// "Adresse: …" or "Adresse (label): …": the label and where the value starts.
bool addressLine(QStringView line, QString& label, qsizetype& valueAt)
{
    // In "Adresse (dienstlich): Weg 1" the prefix ends at 7 and "): " is found at 19, so the label
    // is the 10 characters from 9 and the value starts at 22.
    const QString prefix = ContactMapping::lineLabel(Line::Address);
    if (!line.startsWith(prefix))
        return false;
    qsizetype colon = prefix.size();
    label.clear();
    if (line.sliced(colon).startsWith(u" (")) {
        const qsizetype close = line.indexOf(u"): "_s, colon);
        if (close > 0) {
            label = line.sliced(colon + 2, close - colon - 2).toString();
            colon = close + 1;
        }
    }
    if (!line.sliced(colon).startsWith(u": "))
        return false;
    valueAt = colon + 2;
    return true;
}

} // namespace

InfoLines InfoLines::of(QStringView info, bool hasAddress)
{
    InfoLines parsed;
    if (info.isEmpty())
        return parsed;
    const QList<QStringView> lines = info.split(u"\r\n"_s);
    qsizetype first = 0;
    qsizetype stage = 0;
    for (; first < lines.size(); ++first) {
        const QStringView line = lines[first];
        bool taken = false;
        // The search begins at the kind last taken, so a kind may repeat but an earlier one may
        // not return: Email, Email, Web, Company gives three lead lines and leaves the Company
        // line to the rest.
        for (qsizetype s = stage; s < qsizetype(Simple.size()) && !taken; ++s) {
            const QString prefix = ContactMapping::lineLabel(Simple[size_t(s)]) + u": "_s;
            if (!line.startsWith(prefix))
                continue;
            parsed.lead.append(
                {Simple[size_t(s)], QString(), line.sliced(prefix.size()).toString()});
            stage = s;
            taken = true;
        }
        QString label;
        qsizetype valueAt = 0;
        if (!taken && hasAddress && addressLine(line, label, valueAt)) {
            parsed.lead.append({Line::Address, label, line.sliced(valueAt).toString()});
            // Past the end of `Simple`, so only further addresses can follow an address.
            stage = qsizetype(Simple.size());
            taken = true;
        }
        // The first line that fits nothing ends the lead, so a labelled line below it stays in the
        // note.
        if (!taken)
            break;
    }
    QStringList rest;
    for (qsizetype i = first; i < lines.size(); ++i)
        rest.append(lines[i].toString());
    parsed.rest = rest.join(u"\r\n"_s);
    return parsed;
}

void InfoLines::add(Line line, const QString& value)
{
    if (!value.trimmed().isEmpty())
        lead.append({line, QString(), value});
}

void InfoLines::addAddress(QString& addressCell, const QString& label, const QString& text)
{
    if (text.isEmpty())
        return;
    if (addressCell.isEmpty())
        addressCell = text;
    else
        lead.append({Line::Address, label, text});
}

QString InfoLines::text() const
{
    QStringList lines;
    for (const Entry& entry : lead) {
        const QString kind = entry.label.isEmpty() ? QString() : u" ("_s + entry.label + u')';
        lines.append(ContactMapping::lineLabel(entry.line) + kind + u": "_s + entry.value);
    }
    if (!rest.isEmpty())
        lines.append(rest);
    return lines.join(u"\r\n"_s);
}

QStringList InfoLines::emails() const
{
    QStringList found;
    for (const Entry& entry : lead) {
        if (entry.line == Line::Email)
            found.append(entry.value);
    }
    // The lead's values go out as they stand; only those from the rest have to pass as addresses.
    return found + InfoEmails::inText(rest);
}
