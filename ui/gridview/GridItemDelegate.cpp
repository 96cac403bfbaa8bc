#include "GridItemDelegate.h"

#include <QTextLayout>

#include <algorithm>

namespace {

// The style lays out the lines that fit, one more to see whether the last
// must end in "...", and one it assumes to be of the same height.
qsizetype linesNeeded(int height, int minLineHeight)
{
    return height / std::max(minLineHeight, 1) + 3;
}

} // namespace

QString GridItemDelegate::visiblePart(const QString& text, int height, int minLineHeight)
{
    const qsizetype lines = linesNeeded(height, minLineHeight);
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == u'\n' || c == QChar::LineSeparator) && ++breaks == lines)
            return text.left(i);
    }
    return text;
}

QString GridItemDelegate::wrappedPart(const QString& text, const QFont& font, int width, int height,
                                      int minLineHeight)
{
    const qsizetype lines = linesNeeded(height, minLineHeight);
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    qsizetype end = text.size();
    for (qsizetype count = 1;; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (count == lines) {
            end = line.textStart() + line.textLength();
            break;
        }
    }
    layout.endLayout();
    return text.left(end);
}

void GridItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only for painting, where the cell's size is known; a line is never
    // lower than half the font's height, whatever fallback fonts it uses.
    const int height = option->rect.height();
    if (height <= 0)
        return;
    const int minLineHeight = option->fontMetrics.height() / 2;
    option->text = visiblePart(option->text, height, minLineHeight);
    // Long lines in a narrow column wrap into many more lines: those are
    // cut at a wrapped line, laid out once here at the cell's full width.
    // No narrower layout (the style's, inside the margins) fits more text
    // into as many lines.
    const int width = option->rect.width();
    const qsizetype perLine =
        std::max(width / std::max(option->fontMetrics.averageCharWidth(), 1), 1);
    if (option->text.size() > 2 * perLine * linesNeeded(height, minLineHeight))
        option->text = wrappedPart(option->text, option->font, width, height, minLineHeight);
}
