#pragma once

#include "AccountDialog.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Types `text` into `widget` key by key, any character (QTest::keyClicks
// knows only some beyond ASCII).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The account dialog on an address file, shown as a window of its own and
// driven as a user would: typing into its boxes, clicking its buttons, by
// their object names.
class AccountDriver final
{
public:
    explicit AccountDriver(const QString& addressFile)
        : m_dialog(addressFile, nullptr)
    {
        m_dialog.show();
        m_exposed = QTest::qWaitForWindowExposed(&m_dialog);
    }

    bool exposed() const { return m_exposed; }
    AccountDialog& dialog() { return m_dialog; }
    QLineEdit* edit(const QString& name) { return m_dialog.findChild<QLineEdit*>(name); }
    QPushButton* button(const QString& name) { return m_dialog.findChild<QPushButton*>(name); }
    QListWidget* books() { return m_dialog.findChild<QListWidget*>(QStringLiteral("Books")); }
    QString message() { return m_dialog.findChild<QLabel*>(QStringLiteral("Message"))->text(); }

    void fill(const QString& address, const QString& user, const QString& password)
    {
        typeText(edit(QStringLiteral("Server")), address);
        typeText(edit(QStringLiteral("User")), user);
        typeText(edit(QStringLiteral("Password")), password);
    }

    // Clicks a button and waits until the dialog is idle again (its search
    // button answers) or closed.
    bool press(const QString& name)
    {
        QPushButton* pressed = button(name);
        if (!pressed || !pressed->isVisible() || !pressed->isEnabled())
            return false;
        QTest::mouseClick(pressed, Qt::LeftButton);
        return QTest::qWaitFor(
            [&] { return !m_dialog.isVisible() || button(QStringLiteral("Search"))->isEnabled(); },
            20000);
    }

    QStringList listed()
    {
        QStringList names;
        for (int i = 0; i < books()->count(); ++i)
            names << books()->item(i)->text();
        return names;
    }
    QString selected()
    {
        const QList<QListWidgetItem*> items = books()->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text();
    }
    bool choose(const QString& name)
    {
        const QList<QListWidgetItem*> items = books()->findItems(name, Qt::MatchExactly);
        if (items.size() != 1)
            return false;
        QTest::mouseClick(books()->viewport(), Qt::LeftButton, {},
                          books()->visualItemRect(items.first()).center());
        return selected() == name;
    }

private:
    AccountDialog m_dialog;
    bool m_exposed = false;
};

// Acts on the next modal dialog of that object name once `ready` says it
// is (a dialog that asks a thread first), as a user who waits for it.
class ModalWhenReady final : public QObject
{
public:
    ModalWhenReady(const QString& name, std::function<bool(QWidget&)> ready,
                   std::function<void(QWidget&)> act)
        : m_name(name)
        , m_ready(std::move(ready))
        , m_act(std::move(act))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != m_name || !m_ready(*modal))
                return;
            m_poll.stop();
            m_seen = true;
            m_act(*modal);
        });
        m_poll.start(10);
    }
    bool seen() const { return m_seen; }

private:
    QString m_name;
    std::function<bool(QWidget&)> m_ready;
    std::function<void(QWidget&)> m_act;
    QTimer m_poll;
    bool m_seen = false;
};

// The files under `folders` that hold `secret` in any common encoding.
inline QStringList filesHolding(const QString& secret, const QStringList& folders)
{
    const QList<QByteArray> forms{
        secret.toUtf8(), secret.toLatin1(),
        QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2),
        secret.toUtf8().toBase64()};
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            for (const QByteArray& form : forms) {
                if (bytes.contains(form))
                    found << file.fileName();
            }
        }
    }
    return found;
}
