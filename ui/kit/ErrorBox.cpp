/*
 * Turns an exception into a modal message box. show takes the wording from textOf, closes it with
 * withFullStop and titles the box through captionFor.
 */
#include "ErrorBox.h"

#include "UserError.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <new>

QString ErrorBox::textOf(const std::exception& error)
{
    // The casts look at the object's runtime type, so they work although guard catches a plain
    // std::exception.
    if (const auto* user = dynamic_cast<const UserError*>(&error))
        return user->text();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return UserError::outOfMemory();
    return QStringLiteral("Interner Fehler: %1").arg(QString::fromLocal8Bit(error.what()));
}

QString ErrorBox::captionFor(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // Without a full stop indexOf gives -1, and truncating there would empty the name.
    // "ORDALIS.EXE" is cut at 7 and ends up as "Ordalis".
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBox::withFullStop(const QString& text)
{
    // A text ending in a letter gains a full stop; one ending in "." or "!" stays as it is.
    if (!text.isEmpty() && text.back() > u'.')
        return text + u'.';
    return text;
}

void ErrorBox::show(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, captionFor(QCoreApplication::applicationFilePath()),
                    withFullStop(textOf(error)), QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}
