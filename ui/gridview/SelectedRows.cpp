/*
 * Turns the view's selection ranges into grid rows, with an empty result when the model is not a
 * VisibleRows or no selection model exists.
 */
#include "SelectedRows.h"

#include "StringGridView.h"
#include "VisibleRows.h"

#include <QItemSelectionModel>

#include <algorithm>

std::vector<int> SelectedRows::of(const StringGridView& view)
{
    std::vector<int> rows;
    const auto* shown = qobject_cast<const VisibleRows*>(view.model());
    const QItemSelectionModel* selection = view.selectionModel();
    if (!shown || !selection)
        return rows;
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(shown->gridRow(r));
    }
    // Ranges may overlap and come unordered; unique drops only neighbouring duplicates, so sorting
    // comes first.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
