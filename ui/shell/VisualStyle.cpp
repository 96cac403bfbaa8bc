/*
 * Puts a named skin on the application in three layers: the Fusion style, a palette and a style
 * sheet. The sheet is looked up first, and its path also gives the palette's, so a missing sheet
 * stops everything before the look is touched. A palette file that is missing or has bad lines
 * only leaves more of the style's standard colours in place.
 */
#include "VisualStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

namespace {

const QString StyleFolder = QStringLiteral(":/styles");

// A file that cannot be opened reads as empty text, which paletteFrom() turns into an unchanged
// palette.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Lines "Role=#rrggbb" for every colour group, "Disabled.Role=#rrggbb" for
// the disabled one.
QPalette paletteFrom(const QString& text, QPalette palette)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (line.isEmpty() || line.startsWith(u'#') || equals < 0)
            continue;
        QString role = line.left(equals).trimmed();
        const QColor colour = QColor::fromString(line.mid(equals + 1).trimmed());
        bool disabledOnly = false;
        if (role.startsWith(QStringLiteral("Disabled."))) {
            // 9 is the length of "Disabled.", so "Disabled.Text" becomes "Text".
            role = role.mid(9);
            disabledOnly = true;
        }
        bool known = false;
        const int value = roles.keyToValue(role.toLatin1().constData(), &known);
        if (!known || !colour.isValid())
            continue;
        const auto colorRole = QPalette::ColorRole(value);
        if (disabledOnly) {
            palette.setColor(QPalette::Disabled, colorRole, colour);
        } else {
            // A plain line sets the disabled group as well, so a "Disabled." line takes effect
            // only below the plain line for the same role.
            palette.setColor(QPalette::Active, colorRole, colour);
            palette.setColor(QPalette::Inactive, colorRole, colour);
            palette.setColor(QPalette::Disabled, colorRole, colour);
        }
    }
    return palette;
}

} // namespace

QString VisualStyle::find(const QString& name)
{
    const QStringList sheets = QDir(StyleFolder).entryList({QStringLiteral("*.qss")}, QDir::Files);
    for (const QString& sheet : sheets) {
        // The sheet's own spelling is returned, not the caller's, because resource paths are
        // case-sensitive.
        if (QFileInfo(sheet).completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return StyleFolder + u'/' + sheet;
    }
    return {};
}

bool VisualStyle::apply(QApplication& app, const QString& name)
{
    const QString sheet = find(name);
    if (sheet.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"),
                        QStringLiteral("Stil '%1' nicht gefunden").arg(name));
        box.setObjectName(QStringLiteral("StyleMissing"));
        box.addButton(QStringLiteral("S&chließen"), QMessageBox::AcceptRole);
        box.exec();
        return false;
    }
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const QString palettePath = QFileInfo(sheet).path() + u'/' +
                                QFileInfo(sheet).completeBaseName() + QStringLiteral(".palette");
    // The style must be set by now: its standard palette supplies the roles that the file does not
    // name.
    QApplication::setPalette(
        paletteFrom(readText(palettePath), QApplication::style()->standardPalette()));
    app.setStyleSheet(readText(sheet));
    return true;
}
