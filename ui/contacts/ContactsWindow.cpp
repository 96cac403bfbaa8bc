/*
 * Connects the window's shortcuts, drops and the instance channel to import, export and clipboard.
 * The files from all these ways end up in the one ContactsImport, which queues them. Shortcut
 * handlers run inside ErrorBox::guard, while drops and the edit boxes' keys are caught by the
 * event filter installed on the window and its line edits.
 */
#include "ContactsWindow.h"

#include "ContactsClipboard.h"
#include "ContactsExport.h"
#include "ContactsImport.h"
#include "ErrorBox.h"
#include "InstanceChannel.h"
#include "MainWindow.h"
#include "StringGridView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Keeps only local contact files: a drop of a.vcf and b.txt gives a.vcf alone. No data or no URLs
// gives an empty list, which makes the event filter leave the event to others.
QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && ContactsWindow::isContactFile(url.toLocalFile()))
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

ContactsWindow::ContactsWindow(MainWindow& window)
    : QObject(&window.widget())
    , m_window(window)
    , m_widget(&window.widget())
{
    QWidget& form = window.widget();
    // Wraps a handler so that what it throws reaches the guard and not Qt's event loop, which
    // exceptions must not cross.
    auto guarded = [](auto handler) { return [handler] { ErrorBox::guard(handler); }; };
    // The import makes the window's widget its parent, so it is not deleted here.
    m_import = new ContactsImport(window);

    // An edit box with the focus keeps what these keys mean to it: it
    // claims them before a shortcut of the window sees them.
    auto* import = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), &form);
    connect(import, &QShortcut::activated, this, guarded([this] { openImportDialog(); }));
    auto* exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), &form);
    connect(exportKey, &QShortcut::activated, this,
            guarded([this] { ContactsExport::run(m_window); }));

    // Copy and paste of whole entries only where the grid has the focus.
    auto* copy =
        new QShortcut(QKeySequence::Copy, &window.gridView(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this,
            guarded([this] { ContactsClipboard::copy(m_window); }));
    auto* paste = new QShortcut(QKeySequence::Paste, &window.gridView(), nullptr, nullptr,
                                Qt::WidgetShortcut);
    connect(paste, &QShortcut::activated, this,
            guarded([this] { ContactsClipboard::paste(*m_import); }));

    // Ctrl+E moves to the line's end in an edit box: there it stays the
    // box's key, claimed before the window's shortcut sees it.
    for (QLineEdit* edit : form.findChildren<QLineEdit*>())
        edit->installEventFilter(this);

    // Without this the widget gets no drag or drop events, and the filter installed next would
    // have none to see.
    form.setAcceptDrops(true);
    form.installEventFilter(this);

    m_channel = new InstanceChannel(window.addressFile(), this);
    connect(m_channel, &InstanceChannel::filesArrived, this, [this](const QStringList& files) {
        // The window the files were meant for comes to the front.
        QWidget& shown = m_window.widget();
        shown.showNormal();
        shown.raise();
        shown.activateWindow();
        importFiles(files);
    });
}

// Only the last suffix counts, in either case: "Liste.VCF" is a contact file, "liste.csv.txt" is
// not. Drops are filtered by this; files chosen in the import dialog are not, so "Alle Dateien"
// there lets other names through.
bool ContactsWindow::isContactFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"vcf" || suffix == u"vcard" || suffix == u"csv";
}

void ContactsWindow::importFiles(const QStringList& paths)
{
    m_import->files(paths);
}

// A zero timer runs once control is back in the event loop, so the caller finishes first. With
// this object as the context, the call is dropped if the object is gone by then.
void ContactsWindow::importFilesLater(const QStringList& paths)
{
    if (!paths.isEmpty())
        QTimer::singleShot(0, this, [this, paths] { importFiles(paths); });
}

void ContactsWindow::openImportDialog()
{
    QFileDialog dialog(&m_window.widget(), u"Kontakte importieren"_s);
    dialog.setObjectName(u"ImportDialog"_s);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several files may be picked; they form one job and are asked about in one question.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({u"Kontakte (*.vcf *.vcard *.csv)"_s, u"Alle Dateien (*)"_s});
    dialog.setLabelText(QFileDialog::LookIn, u"Suchen in:"_s);
    dialog.setLabelText(QFileDialog::FileName, u"Dateiname:"_s);
    dialog.setLabelText(QFileDialog::FileType, u"Dateityp:"_s);
    dialog.setLabelText(QFileDialog::Accept, u"Öffnen"_s);
    dialog.setLabelText(QFileDialog::Reject, u"Abbrechen"_s);
    if (dialog.exec() == QDialog::Accepted)
        m_import->files(dialog.selectedFiles());
}

bool ContactsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the
    // key arrive as an ordinary key press in the edit box, so the export does not start.
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_E)) {
            event->accept();
            return true;
        }
    }
    if (watched == m_widget) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // The enter and move events both derive from QDropEvent, so one cast serves for the
            // two. Both need accepting, or Qt would not go on to deliver the drop.
            auto* drag = static_cast<QDropEvent*>(event);
            if (!localFiles(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            // The paths are taken out now, as the event and its data last only until the drop has
            // been handled.
            const QStringList files = localFiles(drop->mimeData());
            if (!files.isEmpty()) {
                drop->acceptProposedAction();
                // The file manager waits for the drop to end; the question
                // comes after.
                importFilesLater(files);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
