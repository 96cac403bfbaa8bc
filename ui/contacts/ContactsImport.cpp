/*
 * Reads import jobs on a worker thread, one at a time, and adds their contacts on the window's
 * thread. A job goes from the waiting list into m_job, the worker leaves either m_plan or m_error
 * behind, and the thread's finished signal leads to readDone(), which asks the user and then
 * starts the next job. A non-null m_thread marks a read in progress and keeps a second one from
 * starting.
 */
#include "ContactsImport.h"

#include "AddressGrid.h"
#include "ContactCounts.h"
#include "ContactImport.h"
#include "ErrorBox.h"
#include "GridContacts.h"
#include "ImportPlan.h"
#include "MainWindow.h"
#include "QuotedName.h"
#include "ReadProgress.h"
#include "StringGridView.h"
#include "UserError.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

using namespace Qt::StringLiterals;

// The window's widget is the parent, so this object is deleted along with it.
ContactsImport::ContactsImport(MainWindow& window)
    : QObject(&window.widget())
    , m_window(window)
{
    // The banner's own button, at its right end; shown while a read runs.
    auto* layout = new QHBoxLayout(&window.banner());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addStretch();
    m_cancel = new QPushButton(u"Abbrechen"_s, &window.banner());
    m_cancel->setObjectName(u"ImportCancel"_s);
    m_cancel->setAccessibleName(u"Import abbrechen"_s);
    m_cancel->hide();
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &ContactsImport::cancel);

    // The banner is refreshed by polling m_progress ten times a second, so the worker never has to
    // touch a widget.
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, &ContactsImport::showProgress);
}

// The worker uses members of this object, so it must have ended before they are destroyed.
// Cancelling first keeps the wait from lasting for the whole read.
ContactsImport::~ContactsImport()
{
    if (!m_thread)
        return;
    m_progress->cancel();
    m_thread->wait();
    delete m_thread;
}

void ContactsImport::files(const QStringList& paths)
{
    // A job without paths counts as a clipboard job further on, so an empty list must not get into
    // the queue.
    if (!paths.isEmpty())
        enqueue({paths, {}, {}});
}

void ContactsImport::clipboard(const QByteArray& bytes, const QString& name)
{
    enqueue({{}, bytes, name});
}

void ContactsImport::enqueue(Job job)
{
    m_waiting.append(std::move(job));
    if (!m_thread)
        startNext();
}

// This only asks the worker to stop. The job ends later in readDone(), and the jobs still waiting
// are read afterwards.
void ContactsImport::cancel()
{
    if (!m_thread)
        return;
    m_progress->cancel();
    m_cancel->setEnabled(false);
    showProgress();
}

// The loop goes round again only when preparing a job threw and no thread came about; that job is
// dropped and the next one tried. Once a thread exists the loop ends, and readDone() carries on
// from there.
void ContactsImport::startNext()
{
    while (!m_thread && !m_waiting.isEmpty()) {
        m_job = m_waiting.takeFirst();
        // Each job gets a new progress object, so the cancel of one job does not stop the next.
        m_progress = std::make_unique<ReadProgress>();
        m_plan.reset();
        m_error = nullptr;
        ErrorBox::guard([this] {
            // The table as it is now, copied here: the reading thread
            // never sees the grid.
            QList<Contact> existing = GridContacts::all(m_window.grid());
            // The worker reaches m_job, m_progress, m_plan and m_error through this without a
            // lock. That holds because the window's thread replaces them only while m_thread is
            // null, and meanwhile just reads the job's paths and the progress.
            m_thread = QThread::create([this, existing = std::move(existing)] {
                try {
                    if (!m_job.paths.isEmpty()) {
                        m_plan = std::make_unique<ImportPlan>(
                            ImportPlan::fromFiles(m_job.paths, existing, m_progress.get()));
                        return;
                    }
                    ImportSummary summary;
                    try {
                        summary = ContactImport::fromBytes(m_job.bytes, m_job.bytesName);
                    } catch (const UserError&) {
                        throw UserError(u"Die Zwischenablage enthält keine Kontakte (vCard oder "
                                        u"CSV mit Kopfzeile)."_s);
                    }
                    // An empty file name makes questionText() call this source "Zwischenablage".
                    summary.fileName.clear();
                    m_plan = std::make_unique<ImportPlan>(ImportPlan::fromSummaries(
                        {std::move(summary)}, existing, m_progress.get()));
                } catch (...) {
                    // An exception that left the thread's function would end the program. It is
                    // kept here instead and thrown again on the window's thread, where a message
                    // can be shown.
                    m_plan.reset();
                    m_error = std::current_exception();
                }
            });
        });
        // The error box has said why.
        if (!m_thread) {
            Q_EMIT finished(0);
            continue;
        }
        m_thread->setObjectName(u"ContactsImport"_s);
        // The signal is emitted in the worker, but this object lives in the window's thread, so Qt
        // queues the call and readDone() runs there.
        connect(m_thread, &QThread::finished, this, &ContactsImport::readDone);
        m_cancel->setEnabled(true);
        m_cancel->show();
        showProgress();
        m_tick.start();
        m_thread->start();
    }
}

QString ContactsImport::readingText() const
{
    if (m_progress->cancelled())
        return u"Kontakte importieren: wird abgebrochen …"_s;
    if (m_job.paths.isEmpty())
        return u"Kontakte importieren: Zwischenablage …"_s;
    // All files are read at this point, but the worker is still comparing their contacts with the
    // table, so a percentage would tell nothing more.
    if (m_progress->total() > 0 && m_progress->done() >= m_progress->total())
        return u"Kontakte importieren: Abgleich mit den vorhandenen Einträgen …"_s;
    // The index is kept within the list: with three files it stays between 0 and 2, whatever the
    // progress reports.
    const int file = std::clamp(m_progress->file(), 0, int(m_job.paths.size()) - 1);
    return u"Kontakte importieren: "_s + QuotedName::ofFile(m_job.paths[file]) + u" … "_s +
           QString::number(m_progress->percent()) + u" %"_s;
}

void ContactsImport::showProgress()
{
    if (!m_thread)
        return;
    // A save meanwhile shows its own text and hides the banner after.
    m_window.banner().setText(readingText());
    m_window.banner().show();
}

void ContactsImport::readDone()
{
    m_tick.stop();
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be deleted while it runs.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_cancel->hide();
    m_window.banner().hide();

    int added = 0;
    // The results move into locals before the question opens, because its event loop can start
    // another job that resets these members.
    const std::exception_ptr error = std::exchange(m_error, nullptr);
    const std::unique_ptr<ImportPlan> ready = std::move(m_plan);
    ErrorBox::guard([&] {
        if (error) {
            // Only a cancel is handled here. Any other exception passes on to the guard and skips
            // the question, so added stays 0.
            try {
                std::rethrow_exception(error);
            } catch (const ReadProgress::Cancelled&) {
                m_window.setStatusText(u"Import abgebrochen"_s);
                return;
            }
        }
        // A window closed meanwhile asks nothing.
        if (ready && m_window.widget().isVisible())
            added = plan(m_window, *ready);
    });
    // Sent for success, refusal, cancel and error alike, before the next job starts.
    Q_EMIT finished(added);
    startNext();
}

// Gives one block per file: the quoted name with a colon, then its lines indented by four spaces.
// An empty line separates the blocks.
QString ContactsImport::questionText(const ImportPlan& plan)
{
    QStringList parts;
    for (const ImportPlan::File& file : plan.files()) {
        QStringList lines = ImportPlan::describe(file);
        const QString name = QFileInfo(file.summary.fileName).fileName();
        QString part = QuotedName::of(name.isEmpty() ? u"Zwischenablage"_s : name) + u":\n"_s;
        for (const QString& line : std::as_const(lines))
            part += u"    "_s + line + u'\n';
        parts.append(part);
    }
    return parts.join(u'\n') + u"\nKontakte importieren?"_s;
}

int ContactsImport::plan(MainWindow& window, const ImportPlan& plan)
{
    QMessageBox box(QMessageBox::Question, u"Ordalis"_s, questionText(plan), QMessageBox::NoButton,
                    &window.widget());
    box.setObjectName(u"ImportQuestion"_s);
    auto* withDuplicates = new QCheckBox(u"Auch vorhandene Einträge übernehmen"_s, &box);
    box.setCheckBox(withDuplicates);
    QPushButton* import = box.addButton(u"Importieren"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(u"Abbrechen"_s, QMessageBox::RejectRole);
    box.setDefaultButton(import);
    box.setEscapeButton(cancel);
    // A file that could not be read leaves only the message to confirm.
    import->setEnabled(plan.anyReadable());
    box.exec();
    // Escape counts as the cancel button, so anything but a click on "Importieren" leaves the
    // table as it was.
    if (box.clickedButton() != import)
        return 0;

    const QList<Contact> contacts = plan.contacts(withDuplicates->isChecked());
    AddressGrid& grid = window.grid();
    // With an empty list the current row stays where it is, but the status text still reports the
    // count of 0.
    if (!contacts.isEmpty()) {
        const int first = GridContacts::append(grid, contacts);
        grid.setRow(first);
        const QModelIndex where = window.gridView().indexOf(1, first);
        if (where.isValid())
            window.gridView().scrollTo(where);
    }
    // After the row change, which writes the chosen entry's line.
    const qsizetype n = contacts.size();
    window.setStatusText(ContactCounts::imported(n));
    return int(n);
}
