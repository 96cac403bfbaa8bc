#include "DuplicateCheck.h"

#include "BirthdayText.h"
#include "ContactMapping.h"

using namespace Qt::StringLiterals;

DuplicateCheck::DuplicateCheck(const QList<Contact>& existing)
{
    m_byName.reserve(existing.size());
    for (const Contact& contact : existing)
        add(contact);
}

QString DuplicateCheck::foldedName(QStringView name)
{
    const QString decomposed = name.toString().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isSpace() || c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == u'ß')
            folded += u"ss";
        else
            folded += c.toCaseFolded();
    }
    return folded;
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

DuplicateCheck::Entry DuplicateCheck::entry(const Contact& contact)
{
    Entry entry{contact, phoneDigits(contact.telefon), contact.geburtstag.trimmed()};
    if (const std::optional<BirthdayText::Date> date = BirthdayText::fromCell(entry.birthday))
        entry.birthday = BirthdayText::cellText(*date);
    return entry;
}

void DuplicateCheck::add(const Contact& contact)
{
    m_byName[foldedName(contact.name)].append(entry(contact));
}

bool DuplicateCheck::isDuplicate(const Contact& contact) const
{
    const auto found = m_byName.constFind(foldedName(contact.name));
    if (found == m_byName.cend())
        return false;
    const Entry imported = entry(contact);
    for (const Entry& existing : *found) {
        if (existing.contact == contact)
            return true;
        if (!imported.birthday.isEmpty() && imported.birthday == existing.birthday)
            return true;
        for (const QString& number : imported.phones) {
            if (existing.phones.contains(number))
                return true;
        }
    }
    return false;
}
