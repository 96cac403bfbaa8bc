#pragma once

#include <QHeaderView>

// The grid's number column, shown as the vertical header. Its width is set
// by the grid, so it needs no size hint from its texts: a standard header
// measures the texts of its first and last hundred sections for that after
// every change of the rows shown.
class RowHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit RowHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
