/*
 * Ties the address grid, its view, the search, crash recovery and closing together. Construction
 * builds and connects the controls and loads the file; the first show then runs any pending
 * recovery, and after that the callbacks queued by whenStarted. SelectedCol and SelectedRow link
 * the grid and Edit2: selecting a cell fills the box, and typing there writes back to that cell. A
 * close request runs the beforeClosing callbacks, then asks and saves, unless approveClose has
 * already agreed.
 */
#pragma once

#include "EditTarget.h"
#include "LoadResult.h"
#include "MainWindow.h"
#include "SearchFilter.h"
#include "SortTarget.h"
#include "StartRecovery.h"
#include "SyncTracking.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class AddressGrid;
class FileHold;
class HintEdit;
class IdleSearchWork;
class ImageButton;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QStatusBar;
class QTimer;
class RecoveryRecord;
class StringGridView;

// The main window: the top bar with the add button, the inline edit box,
// the search box and the info button; the address grid; the banner; the
// status line; the one-shot birthday timer. It owns the address grid.
class TForm1 final : public QMainWindow, public MainWindow, public EditTarget, public SortTarget
{
    Q_OBJECT

public:
    // `addressFile` is normally the address file next to the executable.
    explicit TForm1(const QString& addressFile, QWidget* parent = nullptr);
    ~TForm1() override;

    // Fields
    QString DateiX;
    int RowCountX = 2;
    int ColCountX = 6;
    // Column and row both 0 mean that no cell is selected; Edit2Change then writes nothing.
    int SelectedCol = 0;
    int SelectedRow = 0;

    // Controls
    QFrame* Panel1 = nullptr;
    QLabel* Image0 = nullptr;
    ImageButton* Image1 = nullptr;
    HintEdit* Edit2 = nullptr;
    HintEdit* Edit1 = nullptr;
    ImageButton* Image2 = nullptr;
    StringGridView* StringGrid = nullptr;
    QLabel* Panel3 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N101 = nullptr;
    QAction* N121 = nullptr;

    // MainWindow
    QWidget& widget() override { return *this; }
    const QString& addressFile() const override { return DateiX; }
    AddressGrid& grid() const override { return *m_grid; }
    StringGridView& gridView() const override { return *StringGrid; }
    bool loadFailed() const override { return m_loadFailed; }
    const LoadResult& loadResult() const override { return m_loaded; }
    void restoredFrom(const FileVersion& baseline) override;
    // Null until prepareRecovery, which a failed load skips, so callers must check it.
    RecoveryRecord* recoveryRecord() const override { return m_record; }
    FileHold& fileHold() const override { return *m_hold; }
    SyncTracking* syncTracking() const override { return m_sync.get(); }
    void setSyncTracking(std::unique_ptr<SyncTracking> tracking) override;
    void savedAs(const FileVersion& version) override;
    // `rowAfter` maps an old row number to its new one; 0 means the row is gone, which clears the
    // selection and disables Edit2.
    void tableChanged(const std::function<int(int)>& rowAfter) override;
    void whenStarted(std::function<void()> then) override;
    void beforeClosing(std::function<void()> first) override;
    QLabel& banner() const override { return *Panel3; }
    QString statusText() const override;
    void setStatusText(const QString& text) override;

    // Handlers
    void FormCreate();
    // Gives the last column what the others leave, less 10: of 900 pixels with 780 taken, it gets
    // 110. With nothing left over, its width stays as it is.
    void FormResize();
    // Returns whether the window may close.
    bool FormCloseQuery();
    void FormClose();
    void Image1Click();
    void Image2Click();
    // Moves SelectedCol and SelectedRow before filling Edit2, because the text change writes into
    // the selected cell; the other way round, the new text would land in the old cell.
    void StringGridSelectCell(int ACol, int ARow);
    void StringGridDblClick();
    void Edit2Change();
    void Edit1Change();
    void Timer1Timer();
    void N101Click();
    void N121Click();
    void Geburtstagfinder();
    void SortStringGridByName();
    void FilterStringGrid();

    void writeSelectedCell(const QString& text) override;
    void sortByName() override;

    // Asks the closing question now (the desktop session is ending); a
    // later close request then goes through without asking again.
    bool approveClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void connectControls();
    void showBanner(const QString& text);
    void applyMenuFont();
    void loadAddressFile();
    void prepareRecovery();
    void afterShown();
    void startIsOver();

    QString m_addressFile;
    std::unique_ptr<FileHold> m_hold;
    AddressGrid* m_grid = nullptr;
    SearchFilter m_searchFilter;
    QLabel* m_statusLabel = nullptr;
    LoadResult m_loaded;
    RecoveryRecord* m_record = nullptr;
    std::unique_ptr<SyncTracking> m_sync;
    // Gets the window while it is still under construction, so its constructor may keep the
    // reference but not call through it.
    StartRecovery m_startRecovery{*this};
    bool m_birthdaysWaitForRecovery = false;
    IdleSearchWork* m_idleWork = nullptr;
    bool m_idleAfterPaint = false;
    bool m_loadFailed = false;
    bool m_firstShow = true;
    bool m_closeApproved = false;
    bool m_startOver = false;
    std::vector<std::function<void()>> m_whenStarted;
    // Run by approveClose and again by the destructor without being cleared, so each callback must
    // bear repeated calls.
    std::vector<std::function<void()>> m_beforeClosing;
};

extern TForm1* Form1;
