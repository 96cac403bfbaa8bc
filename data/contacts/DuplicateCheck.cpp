#include "DuplicateCheck.h"

#include "BirthdayText.h"
#include "ContactMapping.h"

#include <array>

using namespace Qt::StringLiterals;

DuplicateCheck::DuplicateCheck(const QList<Contact>& existing)
    : m_existing(existing)
{
    m_next.reserve(existing.size());
    m_firstByName.reserve(existing.size());
    QString folded;
    for (qsizetype i = 0; i < m_existing.size(); ++i) {
        fold(m_existing[i].name, folded);
        qsizetype& first = m_firstByName[qHash(folded)];
        // Index 0 is no entry: chains end there.
        m_next.append(first);
        first = i + 1;
    }
}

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

const Contact& DuplicateCheck::at(qsizetype index) const
{
    return index < m_existing.size() ? m_existing[index] : m_added[index - m_existing.size()];
}

QStringList DuplicateCheck::phoneDigits(QStringView telefon)
{
    QStringList numbers;
    for (const ContactMapping::Phone& phone : ContactMapping::phones(telefon)) {
        const QString number = phone.number.trimmed();
        QString digits = number.startsWith(u'+') ? u"00"_s : QString();
        for (const QChar c : number) {
            if (c >= u'0' && c <= u'9')
                digits += c;
        }
        if (digits.startsWith(u"0049"))
            digits = u'0' + digits.sliced(4);
        if (!digits.isEmpty())
            numbers.append(digits);
    }
    return numbers;
}

DuplicateCheck::Key DuplicateCheck::key(const Contact& contact)
{
    Key key{phoneDigits(contact.telefon), contact.geburtstag.trimmed()};
    if (const std::optional<BirthdayText::Date> date = BirthdayText::fromCell(key.birthday))
        key.birthday = BirthdayText::cellText(*date);
    return key;
}

void DuplicateCheck::add(const Contact& contact)
{
    qsizetype& first = m_firstByName[qHash(foldedName(contact.name))];
    m_added.append(contact);
    m_next.append(first);
    first = m_next.size();
}

template<typename Found>
void DuplicateCheck::forEachMatch(const Contact& contact, Found&& found) const
{
    const QString folded = foldedName(contact.name);
    qsizetype next = m_firstByName.value(qHash(folded));
    if (next == 0)
        return;
    const Key imported = key(contact);
    for (; next != 0; next = m_next[next - 1]) {
        const Contact& existing = at(next - 1);
        if (existing == contact) {
            if (!found(next - 1))
                return;
            continue;
        }
        if (foldedName(existing.name) != folded)
            continue;
        const Key other = key(existing);
        bool same = !imported.birthday.isEmpty() && imported.birthday == other.birthday;
        for (const QString& number : imported.phones)
            same = same || other.phones.contains(number);
        if (same && !found(next - 1))
            return;
    }
}

bool DuplicateCheck::isDuplicate(const Contact& contact) const
{
    bool any = false;
    forEachMatch(contact, [&](qsizetype) {
        any = true;
        return false;
    });
    return any;
}

QList<qsizetype> DuplicateCheck::matches(const Contact& contact) const
{
    QList<qsizetype> found;
    forEachMatch(contact, [&](qsizetype index) {
        found.prepend(index);
        return true;
    });
    return found;
}
