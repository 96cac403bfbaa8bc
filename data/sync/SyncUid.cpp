/*
 * Derives UIDs and card names from a contact's content, an existing UID or an href. Nothing is
 * random or stored, so equal input gives equal names; telling duplicates apart is left to the
 * caller's number.
 */
#include "SyncUid.h"

#include "FileForm.h"

#include <QUrl>

namespace {

// Keeps the top `digits` hex digits, zero-padded: 8 shifts by 32, 16 by 0. `digits` must be 1 to
// 16, as 0 would shift by the full 64 bits.
QString hex(std::uint64_t value, int digits)
{
    return QString::number(value >> (64 - 4 * digits), 16).rightJustified(digits, u'0');
}

std::uint64_t contentHash(const Contact& contact)
{
    QString text;
    // The separator keeps the cells "ab", "c" apart from "a", "bc".
    for (QString Contact::*cell : FileForm::Cells)
        text += contact.*cell + u'\x1f';
    return FileForm::hash(text);
}

} // namespace

QString SyncUid::forNew(const Contact& contact, int occurrence)
{
    QString uid = QStringLiteral("ordalis-") + hex(contentHash(contact), 16);
    // Occurrence 0 has no suffix, occurrence 1 gets "-2".
    if (occurrence > 0)
        uid += u'-' + QString::number(occurrence + 1);
    return uid;
}

QString SyncUid::forConflict(const QString& uid, const Contact& serverSide)
{
    return uid + QStringLiteral("-konflikt-") + hex(contentHash(serverSide), 8);
}

QString SyncUid::another(const QString& uid, int n)
{
    return uid + u'-' + QString::number(n);
}

QString SyncUid::forHref(const QString& href)
{
    QString name = lastPart(href);
    if (name.endsWith(QStringLiteral(".vcf"), Qt::CaseInsensitive))
        name.chop(4);
    // An href ending in "/.vcf" leaves no name, so the whole href serves.
    return name.isEmpty() ? href : name;
}

QString SyncUid::fileName(const QString& uid)
{
    QString name;
    for (const QChar c : uid) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
        name += safe ? c : u'-';
    }
    // Never a hidden name, never "." or "..".
    if (name.startsWith(u'.'))
        name.prepend(u'x');
    return name + QStringLiteral(".vcf");
}

QString SyncUid::lastPart(const QString& href)
{
    QStringView path(href);
    while (path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a slash the index is -1 and the whole path is taken. Decoding comes after the cut,
    // so an encoded slash stays within the name.
    return QUrl::fromPercentEncoding(path.sliced(slash + 1).toUtf8());
}
