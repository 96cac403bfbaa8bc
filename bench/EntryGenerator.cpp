/*
 * Fills a grid with random address book entries put together from fixed word lists. Each data row
 * is built cell by cell by helpers that append to the string they are given, and all of them draw
 * from the object's one random engine. The order of draws is therefore part of the result: an
 * added draw changes the entries from there on, and a longer list changes what is picked from it.
 * A second fill on the same object goes on with the stream and gives other entries.
 */
#include "EntryGenerator.h"

#include "AddressGrid.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// A pool takes its names from the front of this list and of LastNames, so the order of the items
// matters too. Pool {2, 3} combines Jürgen and Jörg with Müller, Mueller and Schröder, which makes
// six full names.
const char16_t* const FirstNames[] = {
    u"Jürgen",   u"Jörg",     u"Björn",  u"Sören",       u"Günter",     u"Käthe",   u"Bärbel",
    u"Götz",     u"Rüdiger",  u"Anna",   u"Anne",        u"Annika",     u"Johanna", u"Susanne",
    u"Uwe",      u"Heinz",    u"Frieda", u"Hans-Jürgen", u"Karl-Heinz", u"Maria",   u"Ursula",
    u"Thomas",   u"Michael",  u"Stefan", u"Sabine",      u"Petra",      u"Monika",  u"Klaus",
    u"Wolfgang", u"Lena",     u"Max",    u"Jonas",       u"Mia",        u"Zoë",     u"Hannah",
    u"Léa",      u"Dörte",    u"Grete",  u"Lütje",       u"Ingeborg",   u"Jürn",    u"Ömer",
    u"Çetin",    u"Francois", u"Renée",  u"Gisela",      u"Friedrich",  u"Luise",   u"Mareike",
    u"Annemarie"};

// "Mueller" and friends are how many people type umlauts they cannot
// enter, and what a search for "muel" finds.
const char16_t* const LastNames[] = {
    u"Müller",     u"Mueller",   u"Schröder", u"Schäfer",    u"Weiß",     u"Groß",
    u"Strauß",     u"Köhler",    u"Böhm",     u"Krüger",     u"Möller",   u"Jäger",
    u"Schmitz",    u"Meißner",   u"Fuß",      u"Günther",    u"Hoffmann", u"Mühlenberg",
    u"Schmidt",    u"Schneider", u"Fischer",  u"Weber",      u"Meyer",    u"Wagner",
    u"Becker",     u"Schulz",    u"Koch",     u"Bauer",      u"Richter",  u"Klein",
    u"Wolf",       u"Neumann",   u"Schwarz",  u"Zimmermann", u"Braun",    u"Hofmann",
    u"Hartmann",   u"Lange",     u"Schmitt",  u"Werner",     u"Krause",   u"Lehmann",
    u"Huber",      u"Kaiser",    u"Fuchs",    u"Peters",     u"Lang",     u"Scholz",
    u"Muehlbauer", u"Dietrich",  u"Kühn",     u"Vogel",      u"Weiße",    u"Ostermühl",
    u"von Bülow",  u"O'Neill",   u"Öztürk",   u"Däubler",    u"Voß",      u"Eßer"};

// Kept as text for the leading zero, which phone() cuts off where it writes +49.
const char16_t* const AreaCodes[] = {u"030",  u"040",  u"089",   u"0221",  u"069",   u"0711",
                                     u"0211", u"0351", u"0341",  u"0511",  u"0911",  u"0201",
                                     u"0421", u"0231", u"06221", u"07071", u"04631", u"03831"};

const char16_t* const Streets[] = {u"Hauptstraße",
                                   u"Bahnhofstraße",
                                   u"Schillerstraße",
                                   u"Goethestraße",
                                   u"Mühlenweg",
                                   u"Gartenstraße",
                                   u"Kirchplatz",
                                   u"Am Bürgerpark",
                                   u"Lindenallee",
                                   u"Rosenstraße",
                                   u"Schloßallee",
                                   u"Königsweg",
                                   u"Grüner Weg",
                                   u"Jägerstraße",
                                   u"Am Mühlbach",
                                   u"Weißdornweg",
                                   u"Friedrich-Ebert-Straße",
                                   u"Ährenfeld",
                                   u"Über den Höfen",
                                   u"Poststraße"};

// The prefix is the first two digits of a postcode, as text so that "01" keeps its zero; address()
// draws the other three. Towns may share a prefix, as Essen and Mülheim an der Ruhr do with 45.
struct Town
{
    const char16_t* postcodePrefix;
    const char16_t* name;
};

const Town Towns[] = {
    {u"10", u"Berlin"},     {u"20", u"Hamburg"},           {u"80", u"München"},
    {u"50", u"Köln"},       {u"60", u"Frankfurt am Main"}, {u"70", u"Stuttgart"},
    {u"40", u"Düsseldorf"}, {u"01", u"Dresden"},           {u"04", u"Leipzig"},
    {u"30", u"Hannover"},   {u"90", u"Nürnberg"},          {u"45", u"Essen"},
    {u"28", u"Bremen"},     {u"44", u"Dortmund"},          {u"45", u"Mülheim an der Ruhr"},
    {u"69", u"Heidelberg"}, {u"72", u"Tübingen"},          {u"24", u"Flensburg"},
    {u"18", u"Greifswald"}, {u"97", u"Würzburg"},          {u"79", u"Lörrach"},
    {u"88", u"Überlingen"}, {u"66", u"Saarbrücken"}};

// None of these is a complete date, so the column also holds text beside the DD.MM.YYYY form that
// birthday() writes otherwise.
const char16_t* const VagueBirthdays[] = {u"?",         u"ca. 1970",    u"ca. 1955", u"um 1980",
                                          u"unbekannt", u"Sommer 1988", u"März"};

// Among the notes are quotes, braces, // and the | that FileFloors counts as a separator, so these
// marks turn up inside cells as well. The euro sign exists in Windows-1252 but not in Latin-1.
const char16_t* const ShortNotes[] = {u"Kollege",
                                      u"Nachbarin, Hund: Bello",
                                      u"Schwager",
                                      u"Zahnarzt (Praxis)",
                                      u"Vereinskamerad TuS",
                                      u"kennt Günter",
                                      u"\"Immer pünktlich\", sagt sie.",
                                      u"// Weihnachtskarte schicken",
                                      u"{ Geschenk: \"Buch\" }",
                                      u"Kinder: Lena (2009), Max (2012)",
                                      u"Tür-Code 4711 | Klingel oben",
                                      u"mag keine Anrufe vor 10 Uhr",
                                      u"Steuerberater, Termin im März",
                                      u"schuldet mir 20 €",
                                      u"Geburtstag groß feiern!",
                                      u"if (Geburtstag) { anrufen(); }",
                                      u"// alt: Hauptstraße 3",
                                      u"Allergie: Nüsse",
                                      u"Übernachtung möglich",
                                      u"Tel. nur abends"};

const char16_t* const LongLines[] = {
    u"Wir haben uns 1998 beim Segeln auf der Müritz kennengelernt; seitdem jedes Jahr "
    u"ein Treffen im Spätsommer.",
    u"// Rezept für Käsespätzle: 500 g Mehl, 5 Eier, Salz, Wasser; Bergkäse, Röstzwiebeln.",
    u"{ \"Größe\": \"M\", \"Lieblingsfarbe\": \"grün\", \"Bücher\": [\"Faust\", \"Momo\"] }",
    u"Hat beim Umzug geholfen, Revanche steht noch aus. Nächstes Mal Pizza ausgeben.",
    u"Adresse der Eltern: Am Bürgerpark 12, 28209 Bremen (nur Weihnachten dort)."};

// Turns a last name into the part of a mail address after the dot: "von Bülow" becomes
// "vonbuelow", "O'Neill" becomes "oneill". Spaces and apostrophes are dropped, and the closing
// toLower() also lowers the "Ae", "Oe" and "Ue" put in for capital umlauts.
QString asciiFolded(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'ä':
            out += QStringLiteral("ae");
            break;
        case u'ö':
            out += QStringLiteral("oe");
            break;
        case u'ü':
            out += QStringLiteral("ue");
            break;
        case u'ß':
            out += QStringLiteral("ss");
            break;
        case u'Ä':
            out += QStringLiteral("Ae");
            break;
        case u'Ö':
            out += QStringLiteral("Oe");
            break;
        case u'Ü':
            out += QStringLiteral("Ue");
            break;
        case u' ':
        case u'\'':
            break;
        default:
            out += c.toLower();
        }
    }
    return out.toLower();
}

} // namespace

// Clamping to the list lengths lets name() index without a check. Sizes {1000, -3} become {50, 0},
// and with one half at zero the names come from the whole lists.
EntryGenerator::EntryGenerator(std::uint64_t seed, NamePool pool)
    : m_random(seed)
    , m_pool{std::clamp(pool.first, 0, int(std::size(FirstNames))),
             std::clamp(pool.last, 0, int(std::size(LastNames)))}
{}

// `n` must be above zero, as it is the divisor; the result runs from 0 to n - 1.
int EntryGenerator::below(int n)
{
    // The standard's distributions differ between libraries; a plain
    // remainder gives the same file everywhere and its bias is harmless.
    return int(m_random() % std::uint64_t(n));
}

// True for the lowest `p` of 100 values, so percent(4) holds for 0 to 3. It uses up one draw
// whatever the outcome.
bool EntryGenerator::percent(int p)
{
    return below(100) < p;
}

void EntryGenerator::appendDigits(QString& out, int count)
{
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + below(10));
}

// Pads with zeros on the left and never shortens: 7 at width 2 gives "07", 1956 at width 4 stays
// as it is.
void EntryGenerator::appendNumber(QString& out, int value, int width)
{
    out += QString::number(value).rightJustified(width, u'0');
}

void EntryGenerator::name(QString& out, QString& lastName)
{
    // Both halves must be set for the pool to count. Returning here skips the title, the second
    // first name, the lower-casing and the nameless case, which would add names beyond first ×
    // last.
    if (m_pool.first > 0 && m_pool.last > 0) {
        lastName = QString::fromUtf16(LastNames[below(m_pool.last)]);
        out += QString::fromUtf16(FirstNames[below(m_pool.first)]) + u' ' + lastName;
        return;
    }
    // Set before the nameless return below, because info() still needs a last name for a mail
    // address in such an entry.
    lastName = QString::fromUtf16(pick(LastNames));
    // A few entries have no name: a number noted down in a hurry.
    if (below(400) == 0)
        return;
    if (percent(4))
        out += QStringLiteral("Dr. ");
    out += QString::fromUtf16(pick(FirstNames));
    if (percent(6))
        out += u' ' + QString::fromUtf16(pick(FirstNames));
    out += u' ' + lastName;
    if (percent(2))
        out = out.toLower();
}

void EntryGenerator::phone(QString& out)
{
    // One draw decides the whole form, out of 100: 0 to 4 no number, 5 to 14 international, 15 to
    // 29 a slash after the area code, from 30 a space. From 88 a mobile number follows on a second
    // line, and from 97 that one is marked as such.
    const int kind = below(100);
    if (kind < 5)
        return;
    const QString area = QString::fromUtf16(pick(AreaCodes));
    if (kind < 15) {
        // The zero goes with the country code: "0221" becomes "+49 221 ", followed by 6 to 8
        // digits.
        out += QStringLiteral("+49 ") + area.mid(1) + u' ';
        appendDigits(out, 6 + below(3));
        return;
    }
    out += area + (kind < 30 ? u'/' : u' ');
    appendDigits(out, 5 + below(4));
    if (kind >= 88) {
        out += QStringLiteral("\r\n01") + QChar(u'5' + below(3)) + QChar(u'0' + below(10)) + u' ';
        appendDigits(out, 7);
        if (kind >= 97)
            out += QStringLiteral(" (mobil)");
    }
}

void EntryGenerator::address(QString& out)
{
    if (percent(8))
        return;
    if (percent(6))
        out +=
            percent(50) ? QStringLiteral("Hinterhaus, 2. OG\r\n") : QStringLiteral("c/o Weiß\r\n");
    out += QString::fromUtf16(pick(Streets)) + u' ' + QString::number(1 + below(180));
    if (percent(5))
        out += QChar(u'a' + below(3));
    // Prefix and three drawn digits make the five of a postcode: "28" and "209" give "28209
    // Bremen".
    const Town& town = Towns[below(int(std::size(Towns)))];
    out += QStringLiteral("\r\n") + QString::fromUtf16(town.postcodePrefix);
    appendDigits(out, 3);
    out += u' ' + QString::fromUtf16(town.name);
}

void EntryGenerator::birthday(QString& out)
{
    // Out of 100, 18 entries on average have no birthday, 7 a vague one and 75 a date.
    const int kind = below(100);
    if (kind < 18)
        return;
    if (kind < 25) {
        out += QString::fromUtf16(pick(VagueBirthdays));
        return;
    }
    const int month = 1 + below(12);
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The day is drawn within the month's length, so each date exists in the calendar. February
    // counts 28 days, which leaves out 29 February and any need to look at the year.
    const int day = 1 + below(Days[size_t(month - 1)]);
    appendNumber(out, day, 2);
    out += u'.';
    appendNumber(out, month, 2);
    out += u'.';
    // 94 values from 1925 on, so the last possible year is 2018.
    appendNumber(out, 1925 + below(94), 4);
}

void EntryGenerator::infoLine(QString& out, const QString& lastName)
{
    const int kind = below(100);
    if (kind < 12)
        out += QString::fromUtf16(pick(FirstNames)).left(1).toLower() + u'.' +
               asciiFolded(lastName) + QStringLiteral("@example.de");
    else if (kind < 32)
        out += QString::fromUtf16(pick(LongLines));
    else
        out += QString::fromUtf16(pick(ShortNotes));
}

void EntryGenerator::info(QString& out, int index, const QString& lastName)
{
    // A few entries carry a whole letter or list: kilobytes in one cell.
    if (index % 20000 == 777) {
        // Entries 777, 20777, 40777 and so on get here, chosen by number and not by chance, so a
        // book of 100000 entries holds five such cells. Each has 40 to 159 steps, and every tenth
        // closes the brace, leaves a blank line and opens a new one.
        const int lines = 40 + below(120);
        out += QStringLiteral("// Notizen {");
        for (int i = 0; i < lines; ++i) {
            out += QStringLiteral("\r\n");
            if (i % 10 == 9)
                out += QStringLiteral("}\r\n\r\n{");
            else
                out += QString::fromUtf16(pick(LongLines));
        }
        out += QStringLiteral("\r\n}");
        return;
    }
    const int kind = below(100);
    if (kind < 30)
        return;
    // After the 30 in 100 left empty, 32 get one line, 26 get two to four and 12 get five to ten.
    const int lines = kind < 62 ? 1 : kind < 88 ? 2 + below(3) : 5 + below(6);
    for (int i = 0; i < lines; ++i) {
        // The line break goes before each line but the first, so the cell does not end in one.
        if (i > 0)
            out += QStringLiteral("\r\n");
        infoLine(out, lastName);
    }
}

void EntryGenerator::fill(AddressGrid& grid, int entries)
{
    grid.beginUpdate();
    grid.setColCount(6);
    // One row more than entries, for the header in row 0; data row i thus carries number i, and
    // zero entries leave the header alone.
    grid.setRowCount(entries + 1);
    grid.reserve(entries + 1, qsizetype(entries) * 80);

    const QStringView header[] = {u"", u"Name", u"Telefon", u"Adresse", u"Geburtstag", u"info"};
    grid.setRowCells(0, header, 6);

    QString cells[6];
    QString lastName;
    for (int i = 1; i <= entries; ++i) {
        // The helpers only append, so the last row's text must go first. resize(0) empties a
        // string without giving up its buffer, which the next row can fill again.
        for (QString& cell : cells)
            cell.resize(0);
        cells[0] = QString::number(i);
        name(cells[1], lastName);
        phone(cells[2]);
        // An entry without name and number could come out empty, and the
        // loader drops empty entries: the count would no longer be N.
        while (cells[1].isEmpty() && cells[2].isEmpty())
            phone(cells[2]);
        address(cells[3]);
        birthday(cells[4]);
        info(cells[5], i, lastName);
        // The views point into the strings, so they are taken only once every cell is complete:
        // appending may move a string's buffer. Their order is that of the header.
        const QStringView views[] = {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]};
        grid.setRowCells(i, views, 6);
    }
    grid.endUpdate();
}
