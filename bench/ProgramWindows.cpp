#include "ProgramWindows.h"

#include "RecoveryRecord.h"
#include "Unit1.h"
#include "Unit4.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

ProgramWindows::ProgramWindows(const QString& addressFile, SyncWindow::PasswordSource passwords)
    : m_program(addressFile, std::move(passwords))
{
    if (main().loadFailed())
        throw std::runtime_error("the main window could not load " + addressFile.toStdString());
    m_program.show();
    if (!QTest::qWaitForWindowExposed(&main()))
        throw std::runtime_error("the main window was not exposed");
    // The birthday check runs about a second after loading and may show its
    // window; that must not fall into a figure.
    if (!QTest::qWaitFor([this] { return !main().Timer1->isActive(); }, 120000))
        throw std::runtime_error("the birthday check did not run");
    if (Form4)
        Form4->hide();
    main().activateWindow();
    settle(200);
}

ProgramWindows::~ProgramWindows()
{
    if (RecoveryRecord* record = main().recoveryRecord())
        record->discard();
}

void ProgramWindows::settle(int ms)
{
    QTest::qWait(ms);
}
