#include "Program.h"

#include "AccountDialog.h"
#include "ContactsWindow.h"
#include "DesktopPlatform.h"
#include "SyncPasswords.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QTranslator>

void Program::prepare(QApplication& app)
{
    // The user interface is German whatever the system's language; Qt's own
    // texts (edit box menus, standard buttons) come from its catalogues.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_de", "qscintilla_de"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalogue), folder))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
    // Docks and task bars show the entry's icon and group the windows by it.
    QGuiApplication::setDesktopFileName(DesktopPlatform::desktopFileName());
    VisualStyle::apply(app, QStringLiteral("Tamru3"));
}

Program::Program(const QString& addressFile, SyncWindow::PasswordSource passwords)
{
    m_form1 = std::make_unique<TForm1>(addressFile);
    Form2 = new TForm2(m_form1.get(), m_form1.get());
    Form3 = new TForm3(m_form1.get(), m_form1.get());
    Form4 = new TForm4(m_form1.get());
    // Closing the main window ends the program, also while the birthday
    // window is open.
    Form4->setAttribute(Qt::WA_QuitOnClose, false);
    m_contacts = new ContactsWindow(*m_form1);
    m_sync =
        new SyncWindow(*m_form1, passwords ? std::move(passwords) : SyncPasswords::over(*m_form1));
    QObject::connect(m_sync, &SyncWindow::accountRequested, m_sync, [this] { editAccount(); });
}

void Program::editAccount()
{
    if (m_accountWaiting)
        return;
    // The account changes between two syncs only: while one runs, the
    // dialog comes when it has ended, from the event loop: a sync can end
    // inside the main window's end, which waits for its save, and the
    // dialog must not come up then.
    if (m_sync->running()) {
        m_accountWaiting = true;
        QObject::connect(
            m_sync, &SyncWindow::syncEnded, m_sync,
            [this] {
                m_accountWaiting = false;
                editAccount();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    const AccountChange change = AccountDialog::run(*m_form1);
    if (change != AccountChange::None)
        m_sync->accountChanged(change == AccountChange::SetUp);
}

Program::~Program()
{
    m_form1.reset();
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
}

void Program::show()
{
    m_form1->show();
}

void Program::importWhenShown(const QStringList& files)
{
    m_contacts->importFilesLater(files);
}

void Program::connectSessionEnd(QApplication& app)
{
    // Logging off or shutting down asks the same question as closing the
    // window; "Abbrechen" refuses to end the session.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [form = m_form1.get()](QSessionManager& manager) {
                         if (!manager.allowsInteraction())
                             return;
                         const bool approved = form->approveClose();
                         manager.release();
                         if (!approved)
                             manager.cancel();
                     });
}
