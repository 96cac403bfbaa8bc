#include "ImportPlan.h"

#include "AnsiCodec.h"
#include "ContactCounts.h"
#include "ContactImport.h"
#include "UserError.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool lossy(const Contact& contact)
{
    const AnsiCodec& codec = AnsiCodec::windows1252();
    for (const QString* cell :
         {&contact.name, &contact.telefon, &contact.adresse, &contact.geburtstag, &contact.info}) {
        if (!codec.isRepresentable(*cell))
            return true;
    }
    return false;
}

QString lineList(const QList<int>& lines)
{
    // A broken file can have thousands: the first ones show where to look.
    constexpr qsizetype Shown = 10;
    QStringList numbers;
    for (qsizetype i = 0; i < lines.size() && i < Shown; ++i)
        numbers.append(QString::number(lines[i]));
    QString text = numbers.join(u", "_s);
    if (lines.size() > Shown)
        text += u" …"_s;
    return text;
}

} // namespace

ImportPlan ImportPlan::fromFiles(const QStringList& paths, const QList<Contact>& existing)
{
    QList<ImportSummary> summaries;
    QList<QString> errors;
    for (const QString& path : paths) {
        try {
            summaries.append(ContactImport::fromFile(path));
            errors.append(QString());
        } catch (const UserError& error) {
            ImportSummary failed;
            failed.fileName = path;
            summaries.append(std::move(failed));
            errors.append(error.text());
        }
    }
    ImportPlan plan = fromSummaries(std::move(summaries), existing);
    for (qsizetype i = 0; i < errors.size(); ++i)
        plan.m_files[i].error = errors[i];
    return plan;
}

ImportPlan ImportPlan::fromSummaries(QList<ImportSummary> summaries, const QList<Contact>& existing)
{
    ImportPlan plan;
    DuplicateCheck check(existing);
    for (ImportSummary& summary : summaries) {
        File file;
        file.summary = std::move(summary);
        file.duplicate.reserve(file.summary.contacts.size());
        for (const Contact& contact : std::as_const(file.summary.contacts)) {
            const bool known = check.isDuplicate(contact);
            file.duplicate.append(known);
            if (!known) {
                check.add(contact);
                ++file.newCount;
            }
            file.lossyCount += lossy(contact);
        }
        plan.m_files.append(std::move(file));
    }
    return plan;
}

QList<Contact> ImportPlan::contacts(bool withDuplicates) const
{
    QList<Contact> result;
    for (const File& file : m_files) {
        for (qsizetype i = 0; i < file.summary.contacts.size(); ++i) {
            if (withDuplicates || !file.duplicate[i])
                result.append(file.summary.contacts[i]);
        }
    }
    return result;
}

bool ImportPlan::anyReadable() const
{
    return std::any_of(m_files.begin(), m_files.end(),
                       [](const File& file) { return file.error.isEmpty(); });
}

QString ImportPlan::headline(const File& file)
{
    const qsizetype found = file.summary.contacts.size();
    return ContactCounts::found(found) + u", "_s + QString::number(file.newCount) + u" neu, "_s +
           QString::number(found - file.newCount) + u" bereits vorhanden"_s;
}

QStringList ImportPlan::describe(const File& file)
{
    if (!file.error.isEmpty())
        return {file.error};
    QStringList lines;
    lines.append(headline(file));
    if (file.lossyCount > 0)
        lines.append(
            ContactCounts::of(file.lossyCount, u"Kontakt enthält"_s, u"Kontakte enthalten"_s) +
            u" Zeichen, die die Adressdatei nicht speichern kann (sie werden ersetzt)"_s);
    if (file.summary.skippedBinary > 0)
        lines.append(u"Übersprungen: "_s + ContactCounts::of(file.summary.skippedBinary,
                                                             u"Foto oder andere Binärdaten"_s,
                                                             u"Fotos oder andere Binärdaten"_s));
    if (!file.summary.unreadableLines.isEmpty())
        lines.append(u"Übersprungen: "_s +
                     ContactCounts::of(file.summary.unreadableLines.size(), u"unlesbare Zeile"_s,
                                       u"unlesbare Zeilen"_s) +
                     u" (Zeile "_s + lineList(file.summary.unreadableLines) + u')');
    return lines;
}
