/*
 * Turns the kind of a vCard phone number or address into a German word and back, using two
 * constant tables and no state between calls. fromProperty passes a non-blank Apple label to
 * fromAppleLabel and otherwise builds the word from the TYPE values. types goes the other way by
 * looking the word up in Labels, so a changed word in fromProperty needs the same change in that
 * table.
 */
#include "PhoneLabels.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

struct Known
{
    const char16_t* label;
    const char16_t* types; // comma separated
};

// Each label stands for exactly one set of types, so that writing a label
// and reading it back gives the same word.
constexpr Known Labels[] = {
    {u"mobil", u"CELL"},
    {u"mobil privat", u"CELL,HOME"},
    {u"mobil dienstlich", u"CELL,WORK"},
    {u"privat", u"HOME"},
    {u"dienstlich", u"WORK"},
    {u"Fax", u"FAX"},
    {u"Fax privat", u"FAX,HOME"},
    {u"Fax dienstlich", u"FAX,WORK"},
    {u"Pager", u"PAGER"},
    {u"Auto", u"CAR"},
    {u"ISDN", u"ISDN"},
    {u"Video", u"VIDEO"},
    {u"SMS", u"TEXT"},
};

struct Apple
{
    const char16_t* label;
    const char16_t* german;
};

constexpr Apple AppleLabels[] = {
    {u"Mobile", u"mobil"},
    {u"Home", u"privat"},
    {u"Work", u"dienstlich"},
    {u"HomeFAX", u"Fax privat"},
    {u"WorkFAX", u"Fax dienstlich"},
    {u"OtherFAX", u"Fax"},
    {u"Pager", u"Pager"},
    {u"Main", u"Hauptnummer"},
    {u"Other", u"sonstige"},
};

} // namespace

QString PhoneLabels::fromAppleLabel(QStringView label)
{
    const QStringView open = u"_$!<";
    const QStringView close = u">!$_";
    // Only a label wrapped in both marks is looked up: "_$!<HomeFAX>!$_" is cut to "HomeFAX" and
    // becomes "Fax privat", while "Ferienhaus" comes back merely trimmed.
    if (!label.startsWith(open) || !label.endsWith(close) ||
        label.size() < open.size() + close.size())
        return label.trimmed().toString();
    const QStringView inner = label.sliced(open.size(), label.size() - open.size() - close.size());
    for (const Apple& apple : AppleLabels) {
        if (inner.compare(QStringView(apple.label), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(apple.german);
    }
    return inner.toString();
}

QString PhoneLabels::fromProperty(const VCardProperty& property, QStringView appleLabel)
{
    if (!appleLabel.trimmed().isEmpty())
        return fromAppleLabel(appleLabel);
    // HOME wins where both are set. The blank in front lets the place follow "mobil" or "Fax"
    // directly.
    const bool home = property.hasType(u"HOME");
    const bool work = property.hasType(u"WORK");
    const QString place = home   ? QStringLiteral(" privat")
                          : work ? QStringLiteral(" dienstlich")
                                 : QString();
    // The order of these tests decides for a number with several kinds: FAX and CELL together give
    // "Fax".
    if (property.hasType(u"FAX"))
        return u"Fax"_s + place;
    if (property.hasType(u"PAGER"))
        return QStringLiteral("Pager");
    if (property.hasType(u"CELL"))
        return u"mobil"_s + place;
    if (property.hasType(u"CAR"))
        return QStringLiteral("Auto");
    if (property.hasType(u"ISDN"))
        return QStringLiteral("ISDN");
    if (property.hasType(u"VIDEO"))
        return QStringLiteral("Video");
    if (property.hasType(u"TEXT"))
        return QStringLiteral("SMS");
    // Without a kind of device the place alone is the label, its leading blank removed; with
    // neither HOME nor WORK the label is empty.
    return place.trimmed();
}

std::optional<QStringList> PhoneLabels::types(QStringView label)
{
    // The match is exact, case included: "Fax privat" gives FAX and HOME, "fax privat" nothing.
    for (const Known& known : Labels) {
        if (label == QStringView(known.label))
            return QString::fromUtf16(known.types).split(u',');
    }
    return std::nullopt;
}
