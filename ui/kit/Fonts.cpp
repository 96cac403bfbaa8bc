/*
 * Makes fonts of a given pixel height from a preferred family, or from the system's own when that
 * is not installed.
 */
#include "Fonts.h"

#include <QFontDatabase>

namespace {

QString family(const QString& wanted, QFontDatabase::SystemFont fallback)
{
    if (QFontDatabase::hasFamily(wanted))
        return wanted;
    return QFontDatabase::systemFont(fallback).family();
}

} // namespace

QFont Fonts::ui(int pixelHeight)
{
    // Looked up on the first call and then kept, so a font installed later is not noticed. The
    // style hint below guides Qt if the family cannot be matched.
    static const QString name = family(QStringLiteral("Segoe UI"), QFontDatabase::GeneralFont);
    QFont font(name);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

QFont Fonts::mono(int pixelHeight)
{
    static const QString name = family(QStringLiteral("Consolas"), QFontDatabase::FixedFont);
    QFont font(name);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelHeight);
    return font;
}
