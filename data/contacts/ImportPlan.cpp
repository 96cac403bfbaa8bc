/*
 * Builds the plan in two steps: the files are read into summaries, then each contact is checked
 * against the book and against the contacts accepted before it. A file that cannot be read still
 * gets an entry, with no contacts and its error, so the plan's files stay in the order of the
 * paths. contacts() later picks what to add from the recorded flags, while headline(), notes() and
 * describe() put the counts into words.
 */
#include "ImportPlan.h"

#include "AnsiCodec.h"
#include "ContactCounts.h"
#include "ContactImport.h"
#include "ImportLimits.h"
#include "QuotedName.h"
#include "ReadProgress.h"
#include "UserError.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One cell with a character that Windows-1252 lacks is enough, so a contact counts once however
// many such cells it has.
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

} // namespace

ImportPlan ImportPlan::fromFiles(const QStringList& paths, const QList<Contact>& existing,
                                 ReadProgress* progress)
{
    QList<ImportSummary> summaries;
    QList<QString> errors;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        if (progress)
            progress->setFile(int(i));
        QString error;
        try {
            summaries.append(ContactImport::fromFile(path, progress));
        } catch (const UserError& refused) {
            error = refused.text();
        } catch (const std::bad_alloc&) {
            // What the file gave so far is gone again; the next one may fit.
            error =
                UserError::outOfMemory() + u", um "_s + QuotedName::ofFile(path) + u" zu lesen."_s;
        }
        // An empty summary takes the failed file's place and keeps summaries and errors at the
        // same index, which the loop copying the errors into m_files relies on.
        if (!error.isEmpty()) {
            ImportSummary failed;
            failed.fileName = path;
            summaries.append(std::move(failed));
        }
        errors.append(error);
    }
    ImportPlan plan = fromSummaries(std::move(summaries), existing, progress);
    for (qsizetype i = 0; i < errors.size(); ++i)
        plan.m_files[i].error = errors[i];
    return plan;
}

ImportPlan ImportPlan::fromSummaries(QList<ImportSummary> summaries, const QList<Contact>& existing,
                                     const ReadProgress* progress)
{
    ImportPlan plan;
    // One check serves all the files, so a contact in the second file that repeats one from the
    // first is a duplicate too.
    DuplicateCheck check(existing);
    qsizetype checked = 0;
    for (ImportSummary& summary : summaries) {
        File file;
        file.summary = std::move(summary);
        file.duplicate.reserve(file.summary.contacts.size());
        for (const Contact& contact : std::as_const(file.summary.contacts)) {
            // The count runs on from file to file, so many small files are interrupted as readily
            // as a large one: after every 4096 contacts.
            if (progress && ++checked % 4096 == 0)
                progress->throwIfCancelled();
            const bool known = check.isDuplicate(contact);
            file.duplicate.append(known);
            if (!known) {
                // Duplicates are not added, so a later contact that shares a number only with a
                // duplicate still counts as new.
                check.add(contact);
                ++file.newCount;
            }
            // Counts duplicates as well, so it can exceed newCount; the bool adds 0 or 1.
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
    // Repeats within the import count as already there: with an empty book, a file that holds one
    // contact twice gives 2 found, 1 new and 1 already there.
    const qsizetype found = file.summary.contacts.size();
    return ContactCounts::found(found) + u", "_s + QString::number(file.newCount) + u" neu, "_s +
           QString::number(found - file.newCount) + u" bereits vorhanden"_s;
}

QStringList ImportPlan::describe(const File& file)
{
    if (!file.error.isEmpty())
        return {file.error};
    return QStringList{headline(file)} + notes(file);
}

QStringList ImportPlan::notes(const File& file)
{
    QStringList lines;
    if (file.lossyCount > 0)
        lines.append(
            ContactCounts::of(file.lossyCount, u"Kontakt enthält"_s, u"Kontakte enthalten"_s) +
            u" Zeichen, die die Adressdatei nicht speichern kann (sie werden ersetzt)"_s);
    if (file.summary.skippedBinary > 0)
        lines.append(u"Übersprungen: "_s + ContactCounts::of(file.summary.skippedBinary,
                                                             u"Foto oder andere Binärdaten"_s,
                                                             u"Fotos oder andere Binärdaten"_s));
    const LineNumbers& unreadable = file.summary.unreadableLines;
    if (!unreadable.isEmpty())
        lines.append(
            u"Übersprungen: "_s +
            ContactCounts::of(unreadable.count(), u"unlesbare Zeile"_s, u"unlesbare Zeilen"_s) +
            u" (Zeile "_s + unreadable.text() + u')');
    const LineNumbers& cut = file.summary.cutLines;
    // ImportLimits serves only for the wording here: 1048576 bytes read "1 MB", 1500 read "1500
    // Bytes".
    if (!cut.isEmpty())
        lines.append(u"Gekürzt: "_s + ContactCounts::of(cut.count(), u"Wert"_s, u"Werte"_s) +
                     u" über "_s + ImportLimits{file.summary.cutAt}.valueText() + u" (Zeile "_s +
                     cut.text() + u')');
    return lines;
}
