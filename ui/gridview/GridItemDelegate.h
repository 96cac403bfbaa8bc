#pragma once

#include <QStyledItemDelegate>

// Paints the grid's cells as the standard delegate does, from no more of
// each text than can show. The style lays out a cell's whole text several
// times per paint to measure it, although a row shows two or three lines;
// a note of ten long lines in the narrow last column wraps into sixty, and
// made every repaint slow. Lines past those that fit into the cell
// (however small the font's lines could be) change nothing on screen, so
// they are left out.
class GridItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The first lines of `text` that a cell `height` pixels high with lines
    // of at least `minLineHeight` pixels can show, plus enough to decide
    // whether more follow.
    static QString visiblePart(const QString& text, int height, int minLineHeight);
    // The same for lines wrapped at `width` pixels in `font`.
    static QString wrappedPart(const QString& text, const QFont& font, int width, int height,
                               int minLineHeight);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
