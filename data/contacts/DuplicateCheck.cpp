/*
 * Finds the entries that are the same person as a contact without comparing it with the whole
 * book. Each entry is filed under hashes of its folded name with each number, of its folded name
 * with its birthday, and of its five cells. Lookups take the entries that share a key and confirm
 * them with same(), since a hash alone proves nothing. Whatever same() accepts must share a key,
 * so a change to same() needs one in keys() as well.
 */
#include "DuplicateCheck.h"

#include "BirthdayText.h"
#include "ContactMapping.h"

#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Part of each hash, so that the digits 19800101 as a telephone number and as a birthday are
// different input.
enum class Kind : char16_t
{
    Phone = u'T',
    Birthday = u'B',
    Cells = u'C',
};

// The digits of one number, as phoneDigits() gives them, into `out`.
void digitsOf(QStringView number, QString& out)
{
    out.clear();
    number = number.trimmed();
    if (number.startsWith(u'+'))
        out += u"00";
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            out += c;
    }
    // Brings the German prefix to the national form: "+49 30 123" becomes 004930123 and then
    // 030123, the same as "030 123".
    if (out.startsWith(u"0049"))
        out.replace(0, 4, u"0"_s);
}

// Each number of a telephone cell, split as ContactMapping::phones() splits
// it, without building the list.
template<typename F>
void forEachNumber(QStringView cell, F&& take)
{
    if (cell.isEmpty())
        return;
    for (const QStringView part : cell.tokenize(u"; ")) {
        // Leaves out a label in brackets at the end: "030 123 (Büro)" is taken as "030 123".
        const qsizetype open = part.lastIndexOf(u" (");
        take(part.endsWith(u')') && open > 0 ? part.first(open) : part);
    }
}

// Only a birthday the program reads as a date: "unbekannt" in two entries
// says nothing about whether they are one person.
std::optional<int> dateOf(QStringView cell)
{
    if (cell.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<BirthdayText::Date> date = BirthdayText::fromCell(cell);
    if (!date)
        return std::nullopt;
    // Year, month and day as one number: 24 December 1980 is 19801224.
    return date->year * 10000 + date->month * 100 + date->day;
}

std::size_t keyOf(Kind kind, QStringView folded, QStringView payload)
{
    // The seed is fixed, as keys made at different times have to be comparable.
    return qHashMulti(0, char16_t(kind), folded, payload);
}

} // namespace

DuplicateCheck::DuplicateCheck(const QList<Contact>& existing)
    : m_existing(existing)
{
    m_keys.reserve(size_t(existing.size()) * 3);
    for (qsizetype i = 0; i < m_existing.size(); ++i) {
        for (const std::size_t key : keys(m_existing[i]))
            m_keys.emplace_back(key, i);
    }
    // equal_range() in the lookups needs this order. Contacts added later go to m_addedKeys, so
    // the list stays sorted.
    std::sort(m_keys.begin(), m_keys.end());
}

// Drops blanks and accents and ignores case: "José Groß" becomes "josegross", and "Müller" becomes
// "muller", not "mueller".
void DuplicateCheck::fold(QStringView name, QString& out)
{
    auto foldDecomposed = [](QStringView text, QString& into) {
        for (const QChar c : text) {
            if (c.isSpace() || c.category() == QChar::Mark_NonSpacing)
                continue;
            if (c == u'ß')
                into += u"ss";
            else
                into += c.toCaseFolded();
        }
    };
    // Names in Latin-1, nearly all of them, fold character by character
    // from a table instead of through a normalization of the whole name.
    static const std::array<QString, 256> latin1 = [&] {
        std::array<QString, 256> table;
        for (char16_t c = 0; c < 256; ++c)
            foldDecomposed(QString(QChar(c)).normalized(QString::NormalizationForm_D), table[c]);
        return table;
    }();

    out.clear();
    bool narrow = true;
    for (const QChar c : name)
        narrow = narrow && c.unicode() < 256;
    // Gives the same as folding the whole name: Latin-1 has no combining marks, so its characters
    // decompose independently of their neighbours.
    if (narrow) {
        for (const QChar c : name)
            out += latin1[c.unicode()];
        return;
    }
    foldDecomposed(name.toString().normalized(QString::NormalizationForm_D), out);
}

QString DuplicateCheck::foldedName(QStringView name)
{
    QString folded;
    fold(name, folded);
    return folded;
}

// One index runs over both lists, the existing contacts first: with 100 of them, index 102 is
// m_added[2].
const Contact& DuplicateCheck::at(qsizetype index) const
{
    return index < m_existing.size() ? m_existing[index] : m_added[index - m_existing.size()];
}

QStringList DuplicateCheck::phoneDigits(QStringView telefon)
{
    QStringList numbers;
    QString digits;
    forEachNumber(telefon, [&](QStringView number) {
        digitsOf(number, digits);
        if (!digits.isEmpty())
            numbers.append(digits);
    });
    return numbers;
}

std::vector<std::size_t> DuplicateCheck::keys(const Contact& contact)
{
    std::vector<std::size_t> keys;
    QString folded;
    fold(contact.name, folded);
    QString digits;
    forEachNumber(contact.telefon, [&](QStringView number) {
        // A part without digits gives no key. Otherwise all entries of one name with such a part
        // would meet under it, though same() does not count it either.
        digitsOf(number, digits);
        if (!digits.isEmpty())
            keys.push_back(keyOf(Kind::Phone, folded, digits));
    });
    if (const std::optional<int> date = dateOf(contact.geburtstag))
        keys.push_back(keyOf(Kind::Birthday, folded, QString::number(*date)));
    // Made for every contact, so that one with neither number nor date still meets its exact copy.
    // The cells go in unfolded, as the comparison for equality takes them.
    keys.push_back(qHashMulti(0, char16_t(Kind::Cells), contact.name, contact.telefon,
                              contact.adresse, contact.geburtstag, contact.info));
    return keys;
}

bool DuplicateCheck::same(const Contact& a, const Contact& b)
{
    if (a == b)
        return true;
    // Two empty names are equal as well: entries without a name count as one person if they share
    // a number or a birthday.
    if (foldedName(a.name) != foldedName(b.name))
        return false;
    const std::optional<int> date = dateOf(a.geburtstag);
    // The first test matters: two missing dates compare equal but say nothing.
    if (date && date == dateOf(b.geburtstag))
        return true;
    const QStringList phones = phoneDigits(b.telefon);
    for (const QString& number : phoneDigits(a.telefon)) {
        if (phones.contains(number))
            return true;
    }
    return false;
}

void DuplicateCheck::add(const Contact& contact)
{
    // Taken before the append, so that it is the position at() will find the contact under.
    const qsizetype index = m_existing.size() + m_added.size();
    m_added.append(contact);
    for (const std::size_t key : keys(contact))
        m_addedKeys.insert(key, index);
}

bool DuplicateCheck::isDuplicate(const Contact& contact) const
{
    for (const std::size_t key : keys(contact)) {
        // Keys rarely meet by chance: a candidate nearly always is the
        // duplicate, and one that is not costs one comparison.
        auto [first, last] = std::equal_range(
            m_keys.begin(), m_keys.end(), std::pair<std::size_t, qsizetype>(key, 0),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        for (; first != last; ++first) {
            ++m_comparisons;
            if (same(contact, at(first->second)))
                return true;
        }
        // Entries with equal keys follow one another in the hash, so the walk ends at the first
        // other key.
        for (auto it = m_addedKeys.constFind(key); it != m_addedKeys.cend() && it.key() == key;
             ++it) {
            ++m_comparisons;
            if (same(contact, at(it.value())))
                return true;
        }
    }
    return false;
}

QList<qsizetype> DuplicateCheck::matches(const Contact& contact) const
{
    // An entry can be filed under several of the contact's keys; each is
    // compared once, in the book's order.
    std::vector<qsizetype> candidates;
    for (const std::size_t key : keys(contact)) {
        auto [first, last] = std::equal_range(
            m_keys.begin(), m_keys.end(), std::pair<std::size_t, qsizetype>(key, 0),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        for (; first != last; ++first)
            candidates.push_back(first->second);
        for (auto it = m_addedKeys.constFind(key); it != m_addedKeys.cend() && it.key() == key;
             ++it)
            candidates.push_back(it.value());
    }
    // unique() removes only neighbours, so the sort has to come first: 7, 3, 7 becomes 3, 7. It
    // also puts existing entries before added ones.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    QList<qsizetype> found;
    for (const qsizetype index : candidates) {
        ++m_comparisons;
        if (same(contact, at(index)))
            found.append(index);
    }
    return found;
}
