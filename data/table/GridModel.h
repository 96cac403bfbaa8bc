#pragma once

#include "CellStore.h"
#include "GridRowHeights.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

// The address grid as views see it: the non-fixed cells as a table model,
// the fixed row and column as header data, the rows' heights and the
// columns' widths; every change announced at once or, inside an update,
// together at the update's end. AddressGrid adds the rules of the table
// and who else hears of its changes.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int HeaderRowHeight = 30;
    static constexpr int StandardRowHeight = 24;
    static constexpr int StandardColWidth = 64;

    int FixedRows() const noexcept { return m_fixedRows; }
    int FixedCols() const noexcept { return m_fixedCols; }

    int DefaultRowHeight() const noexcept { return m_heights.defaultHeight(); }
    void setDefaultRowHeight(int height);
    int RowHeights(int row) const;
    void setRowHeights(int row, int height);
    const std::vector<int>& rowHeights() const noexcept { return m_heights.all(); }
    // Every row from `first` on gets `shown` when bit r % 64 of
    // mask[r / 64] is set, else `hidden`; without a mask all get `shown`.
    void setRowHeightsByMask(int first, const std::uint64_t* mask, int shown, int hidden);

    int ColWidths(int col) const;
    void setColWidths(int col, int width);

    void beginUpdate();
    void endUpdate();
    bool isUpdating() const noexcept { return m_updateDepth > 0; }

    // --- QAbstractTableModel ------------------------------------------
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The fixed area changed: the current cell went back to the first
    // non-fixed cell and the view should scroll to the top left.
    void fixedAreaChanged();
    void rowHeightsChanged(int first, int last);
    void colWidthChanged(int col, int width);

protected:
    GridModel(int colCount, QObject* parent);
    ~GridModel() override;

    // Rows or columns come or go: views take the model anew, once per
    // update.
    void structureAboutToChange();
    void structureChanged();
    // The cell's text changed: its view, or the header it is part of.
    void announceCell(int col, int row);
    // Every cell may have changed; views hear of it at the update's end.
    void announceAllCellsLater() noexcept { m_cellsDirty = true; }
    void heightsChanged(int first, int last);
    // The outermost update ends: before the views hear of its changes.
    virtual void updateEnding() {}

    CellStore m_store;
    GridRowHeights m_heights{StandardRowHeight};
    std::vector<int> m_widths;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_updateDepth = 0;

private:
    bool m_resetOpen = false;
    bool m_cellsDirty = false;
};
