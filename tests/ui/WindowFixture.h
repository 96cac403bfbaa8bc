/*
 * Gives window tests a running set of program windows, a way to answer modal dialogs, and helpers
 * that read and write whole files. A test writes an address file, builds the windows on it and
 * shows them. Since a modal dialog holds up the call that opened it, the object that answers it
 * has to exist before that step; its timer then fires inside the dialog's event loop. What the
 * dialog said is copied out before it closes, so the test can check it afterwards.
 */
#pragma once

#include "AddressGrid.h"
#include "Program.h"
#include "StringGridView.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The four windows as the program creates them, on an address file in a
// fresh folder.
class Windows final
{
public:
    explicit Windows(const QString& addressFile, SyncWindow::PasswordSource passwords = {})
        : m_program(addressFile, std::move(passwords))
    {}

    TForm1& main() const { return m_program.mainWindow(); }
    SyncWindow& sync() const { return m_program.syncWindow(); }
    AddressGrid& grid() const { return main().grid(); }

    bool show()
    {
        m_program.show();
        return QTest::qWaitForWindowExposed(&main());
    }

    // Where a data cell (grid coordinates) is on the grid's viewport.
    QPoint cellCentre(int col, int row) const
    {
        return main().StringGrid->visualRect(main().StringGrid->indexOf(col, row)).center();
    }

    void click(int col, int row, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {})
    {
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the view around it.
        QTest::mouseClick(main().StringGrid->viewport(), button, modifiers, cellCentre(col, row));
    }

private:
    Program m_program;
};

// Answers the next modal dialog with the given object name by pressing the
// button with the given text, and keeps what the dialog said.
class ModalAnswer final : public QObject
{
public:
    // `before` runs while the dialog is open, before the answer is given.
    ModalAnswer(const QString& dialogName, const QString& buttonText,
                std::function<void()> before = {})
        : m_dialogName(dialogName)
        , m_buttonText(buttonText)
        , m_before(std::move(before))
    {
        connect(&m_poll, &QTimer::timeout, this, &ModalAnswer::poll);
        m_poll.start(10);
    }

    bool seen() const { return m_seen; }
    QString text() const { return m_text; }
    QString caption() const { return m_caption; }
    QStringList buttons() const { return m_buttons; }
    // The answers Enter and Esc give.
    QString defaultButton() const { return m_default; }
    QString escapeButton() const { return m_escape; }
    QMessageBox::Icon icon() const { return m_icon; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog of another name stays open and polling goes on, so several answers can wait
        // side by side, told apart by object name.
        if (!modal || modal->objectName() != m_dialogName)
            return;
        // Makes the object answer once: a later dialog of the same name needs a ModalAnswer of its
        // own.
        m_poll.stop();
        m_seen = true;
        m_caption = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_text = box->text();
            m_icon = box->icon();
            // Without such a button the pointer is null and the text stays empty.
            if (box->defaultButton())
                m_default = box->defaultButton()->text();
            if (box->escapeButton())
                m_escape = box->escapeButton()->text();
        }
        if (m_before)
            m_before();
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
            m_buttons << button->text();
        }
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
            // The whole text has to match, with the mnemonic's ampersand: "&Wiederherstellen" is
            // not found as "Wiederherstellen".
            if (button->text() == m_buttonText) {
                button->click();
                // The click can end the dialog, so its other buttons are not touched again.
                return;
            }
        }
        // No such button: closing lets the held-up call return, and buttons() tells what was
        // offered.
        modal->close();
    }

    QString m_dialogName;
    QString m_buttonText;
    std::function<void()> m_before;
    QTimer m_poll;
    bool m_seen = false;
    QString m_text;
    QString m_caption;
    QStringList m_buttons;
    QString m_default;
    QString m_escape;
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed check returns from this function only; the caller runs on in a test already marked
    // as failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The first field is empty because entry lines carry their number there.
inline const QByteArray HeaderLine = "|Name|Telefon|Adresse|Geburtstag|info|\r\n";
