#pragma once

#include "SyncWindow.h"

#include <QString>
#include <QStringList>

#include <memory>

class ContactsWindow;
class QApplication;
class TForm1;

// The program's windows as one whole: created in their fixed order (main
// window, editor dialog, info dialog, birthday window), reachable through
// Form1 to Form4 while they live.
class Program final
{
public:
    // German texts for Qt's own dialogs and the embedded skin.
    static void prepare(QApplication& app);

    // `passwords` gives the sync its account's password; without one, the
    // window's (SyncPasswords).
    explicit Program(const QString& addressFile, SyncWindow::PasswordSource passwords = {});
    ~Program();

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TForm1& mainWindow() const { return *m_form1; }
    SyncWindow& syncWindow() const { return *m_sync; }
    // Shows the main window; the others stay hidden.
    void show();
    // Lets ending the desktop session ask the closing question.
    void connectSessionEnd(QApplication& app);
    // Contact files to import once the window is up.
    void importWhenShown(const QStringList& files);

private:
    // Ctrl+Shift+K: the account's dialog, and the window's sync told what
    // changed.
    void editAccount();

    std::unique_ptr<TForm1> m_form1;
    ContactsWindow* m_contacts = nullptr;
    SyncWindow* m_sync = nullptr;
    bool m_accountWaiting = false;
};
