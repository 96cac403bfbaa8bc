#pragma once

#include <QAbstractTableModel>

#include <vector>

class AddressGrid;

// The address grid as the grid view shows it: only rows with a height above
// 0. A search hides most rows of a large address book by height 0; leaving
// them out of the view's model keeps painting, scrolling and the header's
// bookkeeping proportional to the rows a person can see.
class VisibleRows final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit VisibleRows(AddressGrid* grid, QObject* parent = nullptr);

    // Grid row of a view row, and the view row of a grid row (-1: hidden).
    int gridRow(int viewRow) const { return m_gridRows[size_t(viewRow)]; }
    int viewRow(int gridRow) const;
    // The first view row showing `gridRow` or a later grid row.
    int viewRowFrom(int gridRow) const;
    // Whether every shown row has the grid's default height, as the view's
    // fresh header sections have.
    bool allDefaultHeight() const noexcept { return m_allDefaultHeight; }
    // Emptied only until the new rows follow: the view need not lay itself
    // out for no rows (a scroll bar would go and come back).
    bool passingEmpty() const noexcept { return m_passingEmpty; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // Heights of shown rows in this range of grid rows may have changed;
    // which rows are shown did not.
    void shownHeightsChanged(int firstGridRow, int lastGridRow);

private:
    void rebuild();
    void empty();
    void exchangeRows();
    bool visibilityUnchanged(int first, int last) const;
    bool heightsDefault(int first, int last) const;
    void gridHeightsChanged(int first, int last);
    void gridDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void gridHeaderChanged(Qt::Orientation orientation, int first, int last);
    void gridRowsInserted(const QModelIndex& parent, int first, int last);
    void gridRowsRemoved(const QModelIndex& parent, int first, int last);

    AddressGrid* m_grid;
    std::vector<int> m_gridRows; // grid row per view row, ascending
    bool m_allDefaultHeight = true;
    bool m_passingEmpty = false;
    bool m_resetting = false;
};
