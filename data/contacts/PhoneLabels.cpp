/*
 * Translates between vCard types, Apple's wrapped labels and the German words for them. Reading
 * goes through fromProperty(), which takes the Apple label if there is one and otherwise gathers
 * the TYPE values into a set and picks one label by a fixed precedence. Writing goes through
 * types(), an exact lookup in the table of standard labels. kindsOf() is the tolerant way in: it
 * understands free wording and serves both the TYPE values of a property and kindTypes().
 */
#include "PhoneLabels.h"

#include <QHash>
#include <QSet>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// A standard label and its types; types() searches these entries and splits the second field at
// the commas.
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

// Matched case aside. "Hauptnummer" and "sonstige" are not among the standard labels above, so
// types() returns nothing for them.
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

// The words for each kind, folded to lower case and without a final dot.
struct KindWord
{
    const char16_t* word;
    const char16_t* type; // empty: a word that names no kind but fits any
};

// An entry must be lower case and a single run of letters or digits, because kindsOf() folds the
// label and cuts it at everything else; a word with a dot or blank in it would never be found.
constexpr KindWord KindWords[] = {
    {u"handy", u"CELL"},        {u"mobil", u"CELL"},
    {u"mobile", u"CELL"},       {u"mobiltelefon", u"CELL"},
    {u"mobilnummer", u"CELL"},  {u"mobilfunk", u"CELL"},
    {u"natel", u"CELL"},        {u"smartphone", u"CELL"},
    {u"cell", u"CELL"},         {u"arbeit", u"WORK"},
    {u"geschäftlich", u"WORK"}, {u"geschäftl", u"WORK"},
    {u"gesch", u"WORK"},        {u"büro", u"WORK"},
    {u"buero", u"WORK"},        {u"dienstlich", u"WORK"},
    {u"dienstl", u"WORK"},      {u"dienst", u"WORK"},
    {u"beruflich", u"WORK"},    {u"firma", u"WORK"},
    {u"work", u"WORK"},         {u"privat", u"HOME"},
    {u"priv", u"HOME"},         {u"zuhause", u"HOME"},
    {u"daheim", u"HOME"},       {u"festnetz", u"HOME"},
    {u"home", u"HOME"},         {u"fax", u"FAX"},
    {u"telefax", u"FAX"},       {u"faxnummer", u"FAX"},
    {u"pager", u"PAGER"},       {u"piepser", u"PAGER"},
    {u"auto", u"CAR"},          {u"autotelefon", u"CAR"},
    {u"telefon", u""},          {u"tel", u""},
    {u"nummer", u""},           {u"nr", u""},
    {u"rufnummer", u""},
};

// The kinds of the words of a label, in the order of the words; nothing
// when one word is none of them.
QStringList kindsOf(QStringView label)
{
    // Built once, at the first call, and only read afterwards.
    static const QHash<QString, QString> words = [] {
        QHash<QString, QString> table;
        for (const KindWord& entry : KindWords)
            table.insert(QString::fromUtf16(entry.word), QString::fromUtf16(entry.type));
        return table;
    }();
    QString text = label.toString().toCaseFolded();
    // "zu Hause" is one word that German writes as two.
    text.replace(QStringLiteral("zu hause"), QStringLiteral("zuhause"));
    QStringList types;
    bool anyWord = false;
    QString word;
    // Ends the current word and files its kind; false means an unknown word, which makes the whole
    // label the user's own. It is called at each separator, so two separators in a row bring an
    // empty word, which is accepted.
    auto take = [&]() {
        if (word.isEmpty())
            return true;
        // A number is accepted but is no word in its own right: "Fax 2" gives FAX, while "2" alone
        // gives nothing.
        bool number = true;
        for (const QChar c : std::as_const(word))
            number = number && c.isDigit();
        // The iterator points into the table, not into the word, so it stays valid when the word
        // is cleared for the next one.
        const auto found = words.constFind(word);
        word.clear();
        if (number)
            return true;
        if (found == words.cend())
            return false;
        anyWord = true;
        // A kind is listed once, so "Handy mobil" gives a single CELL. Words such as "Telefon"
        // pass without adding a type.
        if (!found->isEmpty() && !types.contains(*found))
            types.append(*found);
        return true;
    };
    // Blanks, dots and slashes between the words: "dienstl.", "Fax/Büro".
    for (const QChar c : std::as_const(text)) {
        if (c.isLetterOrNumber())
            word += c;
        else if (!take())
            return {};
    }
    // The last word has no separator behind it and is taken here. "Telefon" alone also ends in an
    // empty list, so callers can't tell it from an unknown label.
    if (!take() || !anyWord)
        return {};
    return types;
}

} // namespace

QString PhoneLabels::fromAppleLabel(QStringView label)
{
    const QStringView open = u"_$!<";
    const QStringView close = u">!$_";
    // Without the wrapper the label is the user's own text and only loses its outer blanks. The
    // size test keeps the length passed to sliced() from going below zero.
    if (!label.startsWith(open) || !label.endsWith(close) ||
        label.size() < open.size() + close.size())
        return label.trimmed().toString();
    const QStringView inner = label.sliced(open.size(), label.size() - open.size() - close.size());
    for (const Apple& apple : AppleLabels) {
        if (inner.compare(QStringView(apple.label), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(apple.german);
    }
    // A wrapped word that the table lacks is shown without its wrapper.
    return inner.toString();
}

QString PhoneLabels::fromProperty(const VCardProperty& property, QStringView appleLabel)
{
    if (!appleLabel.trimmed().isEmpty())
        return fromAppleLabel(appleLabel);
    // A German word in TYPE ("TYPE=Handy") stands for its kind.
    QSet<QString> types;
    for (const auto& [key, values] : property.params) {
        if (key != u"TYPE")
            continue;
        for (const QString& type : values) {
            // A value that kindsOf() can't place is kept in upper case. That is how "isdn",
            // "video" and "text" reach the tests below, as they are not in the word table; others,
            // such as "voice", match no test and have no effect.
            const QStringList kinds = kindsOf(type);
            if (kinds.isEmpty())
                types.insert(type.toUpper());
            for (const QString& kind : kinds)
                types.insert(kind);
        }
    }
    auto has = [&](const char16_t* type) { return types.contains(QString::fromUtf16(type)); };
    const bool home = has(u"HOME");
    const bool work = has(u"WORK");
    // Home wins where both are given. The leading blank lets the word be appended to "Fax" or
    // "mobil".
    const QString place = home   ? QStringLiteral(" privat")
                          : work ? QStringLiteral(" dienstlich")
                                 : QString();
    // The first match decides, so FAX must come before CELL and HOME: "TYPE=HOME,FAX" gives "Fax
    // privat".
    if (has(u"FAX"))
        return u"Fax"_s + place;
    if (has(u"PAGER"))
        return QStringLiteral("Pager");
    if (has(u"CELL"))
        return u"mobil"_s + place;
    if (has(u"CAR"))
        return QStringLiteral("Auto");
    if (has(u"ISDN"))
        return QStringLiteral("ISDN");
    if (has(u"VIDEO"))
        return QStringLiteral("Video");
    if (has(u"TEXT"))
        return QStringLiteral("SMS");
    // Only a place is left: " privat" becomes "privat", and with no known type the label is empty.
    return place.trimmed();
}

std::optional<QStringList> PhoneLabels::types(QStringView label)
{
    for (const Known& known : Labels) {
        // Case counts here, unlike in kindTypes(): "mobil privat" gives CELL and HOME, "Mobil
        // privat" gives nothing.
        if (label == QStringView(known.label))
            return QString::fromUtf16(known.types).split(u',');
    }
    return std::nullopt;
}

QStringList PhoneLabels::kindTypes(QStringView label)
{
    return kindsOf(label);
}
