/*
 * Keeps the cell store, row heights and row tags in step as rows come and go, and passes changes
 * on to the row watcher, the journal and the views. Single cells go through setCells and
 * cellChanged; whole-row writes go through rowCellsChanged, which leaves the journal out. Inside
 * an update, whole-row writes put off what the views hear, and updateEnding lets the watcher
 * finish. m_numberedTo marks how far the number column is known to be right: changes pull it back,
 * and renumber starts there.
 */
#include "AddressGrid.h"

#include "SampleTable.h"

#include "UserError.h"

#include <algorithm>
#include <stdexcept>

namespace {

// More wrong numbers than this are renumbered with the search index of
// their rows dropped and built again afterwards.
constexpr int RenumberInPlace = 64;

// Writes the digits from the back of the buffer: 305 puts 5, 0 and 3 at places 11, 10 and 9, and
// the view covers the three from 9 on. The view points into the caller's buffer, so the next call
// with the same buffer overwrites it. `value` must not be negative.
QStringView numberText(int value, char16_t (&buffer)[12])
{
    int pos = 12;
    unsigned v = static_cast<unsigned>(value);
    // The test comes last so that 0 still yields one digit.
    do {
        buffer[--pos] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    return QStringView(buffer + pos, 12 - pos);
}

} // namespace

AddressGrid::AddressGrid(QObject* parent)
    : GridModel(6, parent)
{
    resizeRows(2);
}

AddressGrid::~AddressGrid() = default;

// --- texts ---------------------------------------------------------------

void AddressGrid::setCells(int col, int row, QStringView text)
{
    // The store returns false for a text the cell already holds; then the generation stays and
    // neither watcher nor journal hears anything.
    if (m_store.setCell(col, row, text)) {
        cellChanged(col, row);
        if (m_journal)
            m_journal->cellChanged(col, row, text);
    }
}

void AddressGrid::setRowCells(int row, const QStringView* cells, int count)
{
    ++m_generation;
    m_store.setRowCells(row, cells, count);
    rowCellsChanged(row);
}

void AddressGrid::setRowText(int row, QStringView text, const qsizetype* ends, int count)
{
    ++m_generation;
    m_store.setRowText(row, text, ends, count);
    rowCellsChanged(row);
}

void AddressGrid::appendRowText(QStringView text, const qsizetype* ends, int count)
{
    const int row = RowCount();
    // Within an update there is no insertion to announce row by row, so a load can append without
    // setRowCount's checks.
    if (m_updateDepth > 0) {
        // What setRowCount does for one more row, without its general case.
        structureAboutToChange();
        ++m_generation;
        // Every row has its height, also when memory runs out in between.
        m_heights.append();
        try {
            m_store.appendRow();
        } catch (...) {
            m_heights.dropLast();
            throw;
        }
        if (m_watcher)
            m_watcher->rowCountChanged(RowCount());
    } else {
        setRowCount(row + 1);
    }
    setRowText(row, text, ends, count);
}

void AddressGrid::rowCellsChanged(int row)
{
    // The new cells may have replaced the number in column 0.
    numberMayChange(row);
    if (m_updateDepth > 0) {
        if (m_watcher)
            m_watcher->rowChangedInUpdate(m_store, row);
        announceAllCellsLater();
    } else {
        for (int c = 0; c < ColCount(); ++c)
            cellChanged(c, row);
    }
}

void AddressGrid::setRowTag(int row, std::uint32_t tag)
{
    m_store.checkCell(0, row);
    m_tags.set(row, tag);
}

QString AddressGrid::rowUid(int row) const
{
    const std::uint32_t tag = m_tags.at(row);
    // Tags count from 1: tag 3 reads entry 2. Tag 0 and tags past the end of the list give an
    // empty string.
    return tag != 0 && tag <= std::uint32_t(m_tagUids.size()) ? m_tagUids[qsizetype(tag) - 1]
                                                              : QString();
}

void AddressGrid::reserve(qsizetype rows, qsizetype chars)
{
    m_store.reserve(rows, chars);
    m_heights.reserve(size_t(rows));
}

void AddressGrid::dropDataRows()
{
    // Row 1 survives this with its old text and tag, so both are cleared next. Shrinking comes
    // last, when only the remaining text has to be copied.
    setRowCount(2);
    const std::vector<QStringView> empty(static_cast<size_t>(ColCount()));
    setRowCells(1, empty.data(), ColCount());
    clearRowTags();
    m_store.shrinkToFit();
    m_heights.shrinkToFit();
}

// --- structure -----------------------------------------------------------

void AddressGrid::resizeRows(int count)
{
    ++m_generation;
    // Every row has its height, also when memory runs out in between.
    const size_t old = m_heights.size();
    m_heights.resize(size_t(count));
    try {
        m_store.resizeRows(count);
    } catch (...) {
        m_heights.resize(old);
        throw;
    }
    m_tags.truncate(count);
    // When rows go, the mark must not point past the end. Numbered up to 10 and cut to 6, it
    // becomes 6 and stays there if the table grows back to 10, so renumber looks at the new rows 6
    // to 9.
    numberMayChange(count);
    if (m_watcher)
        m_watcher->rowCountChanged(count);
    checkRowWatcher();
}

void AddressGrid::checkRowWatcher()
{
    if (m_watcher && m_watcher->behind(RowCount()))
        Q_EMIT rowWatcherBehind();
}

void AddressGrid::updateEnding()
{
    if (m_watcher)
        m_watcher->updateEnded(m_store);
    checkRowWatcher();
}

void AddressGrid::setRowWatcher(std::unique_ptr<RowWatcher> watcher)
{
    m_watcher = std::move(watcher);
}

void AddressGrid::setRowCount(int count)
{
    // The header row always remains.
    count = std::max(count, 1);
    const int old = RowCount();
    if (count == old)
        return;
    if (count > old) {
        // The room comes first: once the journal and the views hear of new
        // rows, the rows must be there.
        m_store.reserveRows(count);
        m_heights.reserveGrowing(size_t(count));
    }
    // The journal hears before the resize, while rows about to be dropped still hold their texts.
    if (m_journal)
        m_journal->rowCountChanged(old, count);

    // Fixed rows are not part of the row positions given to the views. If the cut reaches into
    // them, those positions shift as a whole, which a plain removal cannot express.
    const bool fixedDrops = count <= m_fixedRows;
    if (m_updateDepth > 0 || fixedDrops) {
        structureAboutToChange();
        resizeRows(count);
        if (fixedDrops)
            m_fixedRows = count - 1;
        clampCurrentRow();
        structureChanged();
        return;
    }
    if (count > old) {
        // Positions for the views leave out the fixed rows: with one fixed row, growing from 5 to
        // 8 rows announces 4 to 6.
        beginInsertRows({}, old - m_fixedRows, count - 1 - m_fixedRows);
        resizeRows(count);
        endInsertRows();
    } else {
        beginRemoveRows({}, count - m_fixedRows, old - 1 - m_fixedRows);
        resizeRows(count);
        // The current row is valid again before the views hear that the removal is done.
        clampCurrentRow();
        endRemoveRows();
    }
}

void AddressGrid::setColCount(int count)
{
    count = std::max(count, 1);
    if (count == ColCount())
        return;
    ++m_generation;
    structureAboutToChange();
    m_store.setColCount(count);
    if (m_watcher)
        m_watcher->allRowsChanged();
    m_widths.resize(size_t(count), StandardColWidth);
    if (m_fixedCols >= count)
        m_fixedCols = count - 1;
    structureChanged();
    checkRowWatcher();
}

void AddressGrid::setFixedRows(int count)
{
    count = std::max(count, 0);
    if (count >= RowCount())
        throw UserError(
            QStringLiteral("Die Anzahl fester Zeilen muss kleiner sein als die Zeilenanzahl"));
    structureAboutToChange();
    m_fixedRows = count;
    // The current row jumps to the first row below the fixed ones, without rowChanging or
    // rowChanged.
    m_row = m_fixedRows;
    structureChanged();
    Q_EMIT fixedAreaChanged();
}

void AddressGrid::setFixedCols(int count)
{
    count = std::max(count, 0);
    if (count >= ColCount())
        throw UserError(
            QStringLiteral("Die Anzahl fester Spalten muss kleiner sein als die Spaltenanzahl"));
    structureAboutToChange();
    m_fixedCols = count;
    m_row = m_fixedRows;
    structureChanged();
    Q_EMIT fixedAreaChanged();
}

void AddressGrid::clampCurrentRow()
{
    // The inner min keeps the lower bound from exceeding the upper one, which std::clamp requires.
    m_row = std::clamp(m_row, std::min(m_fixedRows, RowCount() - 1), RowCount() - 1);
}

// --- current row -------------------------------------------------------

void AddressGrid::setRow(int row)
{
    if (row < m_fixedRows || row >= RowCount())
        throw UserError(QStringLiteral("Gitterindex außerhalb des gültigen Bereichs"));
    if (row == m_row)
        return;
    // Listeners still find the old row in Row() here; the new one arrives as the argument.
    Q_EMIT rowChanging(row);
    m_row = row;
    Q_EMIT rowChanged(row);
}

void AddressGrid::syncRow(int row)
{
    // Unlike setRow, this accepts a fixed row and ignores an index out of range.
    if (row >= 0 && row < RowCount())
        m_row = row;
}

// --- notifications ------------------------------------------------------

void AddressGrid::cellChanged(int col, int row)
{
    ++m_generation;
    if (col == 0)
        numberMayChange(row);
    if (m_watcher) {
        if (m_updateDepth > 0)
            m_watcher->rowChangedInUpdate(m_store, row);
        else
            m_watcher->rowChanged(m_store, row);
    }
    announceCell(col, row);
}

// --- row operations -------------------------------------------------------

void AddressGrid::renumber()
{
    char16_t buffer[12];
    // After a sort nearly every number changes: the search index then
    // signs those rows again in one go instead of one at a time.
    int firstWrong = m_numberedTo;
    while (firstWrong < RowCount() && cellView(0, firstWrong) == numberText(firstWrong, buffer))
        ++firstWrong;
    int wrong = 0;
    // Counting stops at one more than the limit; the exact number no longer matters then.
    for (int r = firstWrong; r < RowCount() && wrong <= RenumberInPlace; ++r)
        wrong += cellView(0, r) != numberText(r, buffer);
    if (wrong > RenumberInPlace && m_watcher)
        m_watcher->rowsChangeFrom(firstWrong);
    for (int r = firstWrong; r < RowCount(); ++r)
        setCells(0, r, numberText(r, buffer));
    // Set after the loop, because each number written pulls the mark back to its own row at most.
    m_numberedTo = RowCount();
    checkRowWatcher();
}

void AddressGrid::fillSample()
{
    SampleTable::fill(*this);
}

void AddressGrid::addRow()
{
    setRowCount(RowCount() + 1);
    // Numbered before the move, so that listeners to the row change find the number in place.
    renumber();
    setRow(RowCount() - 1);
}

void AddressGrid::DeleteAllEmptyRows()
{
    const int count = RowCount();
    int firstEmpty = 1;
    while (firstEmpty < count && !isRowEmpty(firstEmpty))
        ++firstEmpty;
    if (firstEmpty == count)
        return;

    // Moving every surviving row up over the empty ones, as a bottom-up
    // delete-and-shift would, in one pass: the rows keep their order and
    // their number cells, and heights stay with positions.
    const Update update(*this);
    structureAboutToChange();
    if (m_watcher)
        m_watcher->rowsChangeFrom(firstEmpty);
    numberMayChange(firstEmpty);
    // Which rows stay must be read before the store moves them. With rows 2 and 4 of 1 to 5 empty,
    // `kept` is false, true, false, true; old rows 3 and 5 become 2 and 3, and the new count is 4.
    if (m_tags.any()) {
        std::vector<bool> kept(size_t(count - firstEmpty));
        for (int r = firstEmpty; r < count; ++r)
            kept[size_t(r - firstEmpty)] = !isRowEmpty(r);
        m_tags.keepOnly(firstEmpty, kept);
    }
    setRowCount(m_store.moveUpNonEmptyRows(firstEmpty));
}

void AddressGrid::insertEmptyRows(int first, const std::vector<CellStore::RowGap>& gaps)
{
    if (gaps.empty())
        return;
    {
        const Update update(*this);
        structureAboutToChange();
        ++m_generation;

        // Built aside and moved in only after the store and heights have their gaps, so a failure
        // in between leaves the old tags. With `first` 1 and a gap of 2 kept and 1 empty, rows 1
        // and 2 stay, row 3 is new and old row 3 becomes 4.
        RowTags tags = m_tags.withGaps(first, gaps);
        m_heights.insertGaps(first, gaps, [&] { m_store.insertEmptyRows(first, gaps); });
        m_tags = std::move(tags);

        if (m_watcher) {
            m_watcher->rowsChangeFrom(first);
            m_watcher->rowCountChanged(RowCount());
        }
        numberMayChange(first);
    }
    checkRowWatcher();
}

// `order` must hold each of 0 to n - 1 once; only its length is checked. With {2, 0, 1}, row 1
// receives old row 3, row 2 old row 1 and row 3 old row 2.
void AddressGrid::permuteDataRows(const std::vector<int>& order)
{
    const int n = RowCount() - 1;
    if (int(order.size()) != n)
        throw std::invalid_argument("AddressGrid: permutation size");
    ++m_generation;
    // Prepared before the views are told, so running out of memory here leaves nothing to take
    // back.
    RowTags tags = m_tags.permuted(1, order);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    try {
        m_store.permuteRows(1, order);
    } catch (...) {
        // The rows kept their order; the views must still hear that the
        // change they were told of is over.
        Q_EMIT layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
        throw;
    }
    m_tags = std::move(tags);
    if (m_journal)
        m_journal->dataRowsPermuted(order);
    numberMayChange(1);
    if (m_watcher)
        m_watcher->rowsChangeFrom(1);
    Q_EMIT layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    if (m_updateDepth > 0)
        announceAllCellsLater();
    else
        Q_EMIT headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0));
    checkRowWatcher();
}
