#pragma once

#include <QTableView>

class AddressGrid;
class VisibleRows;

// Shows the address grid: the fixed header row as the horizontal header, the
// number column as the vertical header, row heights and column widths taken
// from the grid (height 0 hides a row). It reports a cell selection before
// the current row moves, exactly for plain left clicks on data cells and for
// keyboard moves to another row, never for right clicks, header clicks or
// ranges made with Shift.
class StringGridView final : public QTableView
{
    Q_OBJECT

public:
    explicit StringGridView(AddressGrid* grid, QWidget* parent = nullptr);

    // The grid's client width in the grid's own sense: data area plus the
    // number column, without the scroll bar.
    int clientWidth() const;

    void setGridFont(const QFont& font);

    // The view's index of a grid cell; invalid when its row has no height.
    QModelIndex indexOf(int col, int gridRow) const;

Q_SIGNALS:
    // Grid coordinates; emitted before the view's current row changes.
    void cellSelecting(int col, int row);
    void doubleClickedAnywhere();
    void contextMenuRequested(const QPoint& globalPos);
    // The client width took a value other than the last one reported: on
    // the first show, when the view is resized, and when the vertical scroll
    // bar comes or goes. Reported once the view's layout has settled.
    void clientWidthChanged(int width);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    static CursorAction actionFor(int key);
    void applyHeights(int first, int last);
    void applyHeaderRowHeight();
    void resizeShownRows(int first, int last, bool sectionsStandard);
    void applyAllSizes();
    void rowsShownChanged();
    void markCurrentRow();
    void reportClientWidth();
    void moveTo(int row);
    int targetRow(int key) const;
    void applyColWidth(int col, int width);
    void followRow(int row);
    void backToTopLeft();
    void userResizedColumn(int section, int oldSize, int newSize);
    void userResizedRow(int section, int oldSize, int newSize);

    AddressGrid* m_grid;
    VisibleRows* m_rows;
    bool m_applying = false;
    int m_reportedWidth = -1;
};
