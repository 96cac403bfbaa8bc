/*
 * Puts the sync's questions into message boxes and hands the answers back to the thread that
 * asked. conflict() and deleteAnyway() wrap the dialog in a lambda, which inWindowThread() runs in
 * the thread this object lives in while the caller waits. The lambdas write to the caller's locals
 * by reference, which holds only because the call does not return before they have run. They read
 * m_closed there too, just before the dialog would open.
 */
#include "WindowQuestions.h"

#include "FileForm.h"
#include "UserError.h"

#include <QMessageBox>
#include <QPushButton>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// In the order of FileForm::Cells and Conflict::cells: conflictText() uses one index for all
// three.
const QString CellNames[5] = {u"Name"_s, u"Telefon"_s, u"Adresse"_s, u"Geburtstag"_s, u"Info"_s};

QString shown(const QString& text)
{
    if (text.isEmpty())
        return u"(leer)"_s;
    QString lines = text;
    lines.replace(u"\r\n"_s, u"\n"_s);
    return lines;
}

} // namespace

WindowQuestions::WindowQuestions(QWidget& parent)
    : m_parent(parent)
{}

template<typename Ask>
void WindowQuestions::inWindowThread(Ask&& ask)
{
    // A blocking queued call from a thread to itself would deadlock, so here the question is asked
    // directly.
    if (QThread::currentThread() == thread()) {
        ask();
        return;
    }
    // Returns only once the window's thread has handled the posted call. Code there that waits for
    // the sync must keep delivering this object's events, as SyncWindow's destructor does between
    // its waits.
    QMetaObject::invokeMethod(this, std::forward<Ask>(ask), Qt::BlockingQueuedConnection);
}

SyncQuestions::Version WindowQuestions::conflict(const Conflict& conflict)
{
    Version answer = Version::Both;
    // Both is also a real answer, so a separate flag tells a question asked from one dropped after
    // close().
    bool asked = false;
    inWindowThread([&] {
        if (m_closed)
            return;
        answer = askConflict(conflict);
        asked = true;
    });
    // Nobody to ask: the sync stops here, as one cut off would.
    if (!asked)
        throw UserError(u"Der Abgleich wurde mit dem Fenster beendet."_s);
    return answer;
}

bool WindowQuestions::deleteAnyway(const DeletionGuard::Deletions& deletions)
{
    bool anyway = false;
    inWindowThread([&] {
        if (!m_closed)
            anyway = askGuard(deletions);
    });
    return anyway;
}

QString WindowQuestions::conflictText(const Conflict& conflict)
{
    QString text = u"„"_s +
                   (conflict.here.name.isEmpty() ? conflict.server.name : conflict.here.name) +
                   u"“ wurde hier und auf dem Server verschieden geändert.\n"_s;
    for (size_t c = 0; c < 5; ++c) {
        if (!conflict.cells[c])
            continue;
        text += u"\n"_s + CellNames[c] + u":\n  Meine Fassung: "_s +
                shown(conflict.here.*FileForm::Cells[c]) + u"\n  Server-Fassung: "_s +
                shown(conflict.server.*FileForm::Cells[c]) + u'\n';
    }
    return text;
}

QString WindowQuestions::guardText(const DeletionGuard::Deletions& deletions)
{
    QString text;
    // With 0 on the server and 3 here, only the address file's sentence appears; with 2 and 3,
    // both do. With 0 and 0, the server's sentence still comes, with its 0.
    if (deletions.onServer > 0 || deletions.here == 0)
        text +=
            QString::number(deletions.onServer) + u" Kontakte würden auf dem Server gelöscht. "_s;
    if (deletions.here > 0)
        text +=
            QString::number(deletions.here) + u" Einträge würden in der Adressdatei gelöscht. "_s;
    return text + u"Trotzdem abgleichen?"_s;
}

SyncQuestions::Version WindowQuestions::askConflict(const Conflict& conflict)
{
    QMessageBox box(QMessageBox::Question, u"Ordalis"_s, conflictText(conflict),
                    QMessageBox::NoButton, &m_parent);
    box.setObjectName(u"SyncConflict"_s);
    QPushButton* mine = box.addButton(u"Meine Fassung"_s, QMessageBox::AcceptRole);
    QPushButton* server = box.addButton(u"Server-Fassung"_s, QMessageBox::AcceptRole);
    QPushButton* both = box.addButton(u"Beide behalten"_s, QMessageBox::RejectRole);
    // Keeping both loses nothing: that is what Escape and Enter choose.
    box.setDefaultButton(both);
    box.setEscapeButton(both);
    box.exec();
    if (box.clickedButton() == mine)
        return Version::Mine;
    if (box.clickedButton() == server)
        return Version::Server;
    return Version::Both;
}

bool WindowQuestions::askGuard(const DeletionGuard::Deletions& deletions)
{
    QMessageBox box(QMessageBox::Warning, u"Ordalis"_s, guardText(deletions), QMessageBox::NoButton,
                    &m_parent);
    box.setObjectName(u"SyncGuard"_s);
    QPushButton* go = box.addButton(u"Abgleichen"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(u"Abbrechen"_s, QMessageBox::RejectRole);
    // Enter and Escape both give false, so the deletions go ahead only when the other button is
    // chosen.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}
