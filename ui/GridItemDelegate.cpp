#include "GridItemDelegate.h"

#include <algorithm>

QString GridItemDelegate::visiblePart(const QString& text, int height, int minLineHeight)
{
    // The style lays out the lines that fit, one more to see whether the
    // last must end in "...", and one it assumes to be of the same height.
    const qsizetype lines = height / std::max(minLineHeight, 1) + 3;
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == u'\n' || c == QChar::LineSeparator) && ++breaks == lines)
            return text.left(i);
    }
    return text;
}

void GridItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only for painting, where the cell's size is known; a line is never
    // lower than half the font's height, whatever fallback fonts it uses.
    if (option->rect.height() > 0)
        option->text =
            visiblePart(option->text, option->rect.height(), option->fontMetrics.height() / 2);
}
