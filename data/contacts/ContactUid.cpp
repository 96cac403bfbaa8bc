/*
 * Derives UIDs from what identifies an entry. identity() picks the text, and fromIdentity() hashes
 * it together with the count of earlier entries. assign() does a whole book, with BookUids
 * choosing each UID.
 */
#include "ContactUid.h"

#include "BookUids.h"
#include "DuplicateCheck.h"

#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Ordalis's own namespace for name-based UUIDs: fixed once, never changed,
// or every exported contact would get a new UID.
const QUuid Namespace(u"ef8cf2f5-677c-411b-81ec-fe958112b10e"_s);

} // namespace

QString ContactUid::identityOfName(QStringView name)
{
    const QString folded = DuplicateCheck::foldedName(name);
    return folded.isEmpty() ? QString() : u"name:"_s + folded;
}

QString ContactUid::identity(const Contact& contact)
{
    if (QString byName = identityOfName(contact.name); !byName.isEmpty())
        return byName;
    // The separator keeps the cell borders: "ab", "c" and "a", "bc" stay different.
    return u"cells:"_s + QStringList{contact.name, contact.telefon, contact.adresse,
                                     contact.geburtstag, contact.info}
                             .join(u'\x1f');
}

QString ContactUid::fromIdentity(const QString& identity, int earlier)
{
    // The first entry uses the bare identity; the second adds a line break and "1".
    const QString name = earlier > 0 ? identity + u'\n' + QString::number(earlier) : identity;
    return QUuid::createUuidV5(Namespace, name).toString(QUuid::WithoutBraces);
}

QString ContactUid::derived(const Contact& contact, int earlier)
{
    return fromIdentity(identity(contact), earlier);
}

void ContactUid::assign(QList<Contact>& book)
{
    QSet<QString> own;
    // Collected in full first, since a UID to be avoided may stand further down.
    for (const Contact& contact : book) {
        if (!contact.uid.isEmpty())
            own.insert(contact.uid);
    }
    BookUids uids(std::move(own));
    for (Contact& contact : book)
        contact.uid = uids.next(identity(contact), contact.uid);
}
