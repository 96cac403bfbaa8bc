/*
 * Takes a name cell apart by looking its words up in fixed lists of titles, suffixes and
 * particles. split() judges from the comma which order the cell is in and cuts it into words;
 * plain() then reads "given family" and reversed() reads "family, given". Both peel known words
 * off the ends of a word list and join what remains. No cell is refused: a word that no list knows
 * ends up in the given or the family name.
 */
#include "PersonName.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Case is folded away first. The prefix tests catch compounds that the set does not hold, so
// "Dr.med." matches by its "dr." alone.
bool isTitle(const QString& word)
{
    static const QSet<QString> titles = {
        u"dr."_s,  u"prof."_s,  u"mag."_s,  u"ing."_s,  u"med."_s,  u"dent."_s, u"vet."_s,
        u"rer."_s, u"nat."_s,   u"pol."_s,  u"phil."_s, u"jur."_s,  u"oec."_s,  u"theol."_s,
        u"h.c."_s, u"habil."_s, u"mult."_s, u"pd"_s,    u"dres."_s, u"herr"_s,  u"frau"_s,
        u"hr."_s,  u"sir"_s,    u"mr."_s,   u"mrs."_s,  u"ms."_s,
    };
    const QString folded = word.toCaseFolded();
    // "Dipl.-Ing.", "Dr.-Ing.", "Univ.-Prof.", "Dr.med.".
    return titles.contains(folded) || folded.startsWith(u"dipl.-") || folded.startsWith(u"dr.") ||
           folded.startsWith(u"univ.-") || folded.startsWith(u"prof.");
}

// Whole words are compared, so the forms with and without a dot are entries of their own.
bool isSuffix(const QString& word)
{
    static const QSet<QString> suffixes = {
        u"jun."_s, u"jun"_s, u"jr."_s,   u"jr"_s,   u"sen."_s,  u"sen"_s,   u"sr."_s,
        u"ii"_s,   u"iii"_s, u"iv"_s,    u"m.a."_s, u"b.a."_s,  u"m.sc."_s, u"b.sc."_s,
        u"mba"_s,  u"phd"_s, u"ph.d."_s, u"mdb"_s,  u"ll.m."_s,
    };
    return suffixes.contains(word.toCaseFolded());
}

bool isParticle(const QString& word)
{
    static const QSet<QString> particles = {
        u"von"_s, u"vom"_s, u"zu"_s, u"zum"_s, u"zur"_s,   u"und"_s,   u"der"_s, u"den"_s, u"dem"_s,
        u"des"_s, u"van"_s, u"de"_s, u"del"_s, u"della"_s, u"degli"_s, u"di"_s,  u"da"_s,  u"dos"_s,
        u"das"_s, u"du"_s,  u"le"_s, u"la"_s,  u"ten"_s,   u"ter"_s,   u"op"_s,  u"af"_s,  u"av"_s,
    };
    return particles.contains(word.toCaseFolded());
}

// An empty list gives false, where all_of alone would give true.
bool allSuffixes(const QStringList& words)
{
    return !words.isEmpty() && std::all_of(words.begin(), words.end(), isSuffix);
}

// "Dr. Luisa Fuß", "Anna-Lena von der Heide jun.".
PersonName plain(QStringList words)
{
    PersonName name;
    QStringList prefix;
    // The last word stays in any case, so a cell of just "Dr." has it as its family name.
    while (words.size() > 1 && isTitle(words.constFirst()))
        prefix.append(words.takeFirst());
    QStringList suffix;
    // Taken from the back and prepended, which keeps the written order of several suffixes.
    while (words.size() > 1 && isSuffix(words.constLast()))
        suffix.prepend(words.takeLast());
    if (!words.isEmpty()) {
        // Index of the first word of the family name. For "Anna-Lena von der Heide" it starts at
        // 3, and "der" and "von" move it down to 1. For "De Luca" it stays at 1, so "De" becomes
        // the given name; for "von Bülow" it reaches 0 and the given name is empty.
        qsizetype family = words.size() - 1;
        // A particle in lower case may start the name ("von Bülow"); one
        // in capitals ("De Luca") only after a given name.
        while (family > 0 && isParticle(words[family - 1]) &&
               (family > 1 || words[0].front().isLower()))
            --family;
        name.family = words.sliced(family).join(u' ');
        name.given = words.first(family).join(u' ');
    }
    name.prefix = prefix.join(u' ');
    name.suffix = suffix.join(u' ');
    return name;
}

// "Fuß, Dr. Luisa", "Heide, Anna-Lena von der", "Müller jun., Karl".
PersonName reversed(QStringList family, QStringList given)
{
    PersonName name;
    QStringList prefix;
    while (given.size() > 1 && isTitle(given.constFirst()))
        prefix.append(given.takeFirst());
    QStringList particles;
    // "Anna-Lena von der" gives up "der", then "von", and they go before the family name in their
    // old order. The first word is kept as the given name even if it is a particle.
    while (given.size() > 1 && isParticle(given.constLast()))
        particles.prepend(given.takeLast());
    QStringList suffix;
    while (family.size() > 1 && isSuffix(family.constLast()))
        suffix.prepend(family.takeLast());
    name.prefix = prefix.join(u' ');
    name.given = given.join(u' ');
    name.family = (particles + family).join(u' ');
    name.suffix = suffix.join(u' ');
    return name;
}

QStringList wordsOf(QStringView text)
{
    return text.toString().split(u' ', Qt::SkipEmptyParts);
}

} // namespace

PersonName PersonName::split(QStringView name)
{
    const QStringView text = name.trimmed();
    const qsizetype comma = text.indexOf(u',');
    // No comma, a leading one, a second one or nothing behind it: none of these is "family,
    // given", so the whole text is read in plain order.
    if (comma <= 0 || text.indexOf(u',', comma + 1) >= 0 ||
        text.sliced(comma + 1).trimmed().isEmpty())
        return plain(wordsOf(text));
    const QStringList before = wordsOf(text.first(comma));
    const QStringList after = wordsOf(text.sliced(comma + 1));
    // "Luisa Fuß, M.A." is a name and its suffix, not "Nachname, Vorname".
    if (allSuffixes(after)) {
        PersonName parts = plain(before);
        // A suffix already found before the comma comes first: "Karl Müller jun., M.A." gives
        // "jun. M.A.".
        parts.suffix =
            (parts.suffix.isEmpty() ? QString() : parts.suffix + u' ') + after.join(u' ');
        return parts;
    }
    return reversed(before, after);
}
