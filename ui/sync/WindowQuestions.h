#pragma once

#include "SyncQuestions.h"

#include <QObject>

#include <atomic>

class QWidget;

// The sync's questions as the window asks them: a conflict per contact,
// with both texts ("Meine Fassung", "Server-Fassung", "Beide behalten"),
// and the deletion guard ("Abgleichen" / "Abbrechen", the default). The
// sync asks from its own thread and waits; the question comes up in the
// window's thread, from its event loop.
class WindowQuestions final : public QObject, public SyncQuestions
{
    Q_OBJECT

public:
    explicit WindowQuestions(QWidget& parent);

    Version conflict(const Conflict& conflict) override;
    bool deleteAnyway(const DeletionGuard::Deletions& deletions) override;

    // The window is going: a question not yet shown stops the sync (a
    // conflict throws UserError, the guard says no), without asking.
    void close() noexcept { m_closed = true; }

    // The texts, for the dialogs and the suites.
    static QString conflictText(const Conflict& conflict);
    static QString guardText(const DeletionGuard::Deletions& deletions);

private:
    template<typename Ask>
    void inWindowThread(Ask&& ask);

    Version askConflict(const Conflict& conflict);
    bool askGuard(const DeletionGuard::Deletions& deletions);

    QWidget& m_parent;
    std::atomic<bool> m_closed = false;
};
