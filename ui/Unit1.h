#pragma once

#include "EditTarget.h"
#include "LoadResult.h"
#include "SearchFilter.h"
#include "StartRecovery.h"
#include "SyncTracking.h"

#include <QMainWindow>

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
class TForm1 final : public QMainWindow, public EditTarget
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

    AddressGrid& grid() const { return *m_grid; }
    QString statusText() const;
    // False when the address file existed at start but could not be read:
    // the grid then does not hold the file's content.
    bool loadFailed() const { return m_loadFailed; }
    // The version of the address file the table came from, and what of it
    // the table lacks; an absent version when there was no file.
    const LoadResult& loadResult() const { return m_loaded; }
    // The table now holds an earlier run's unsaved changes, made on this
    // version of the file: closing compares the file with it.
    void restoredFrom(const FileVersion& baseline);
    // Keeps unsaved changes safe from a crash; null when the file could
    // not be read.
    RecoveryRecord* recoveryRecord() const { return m_record; }
    // The window's claim on its address file, for as long as it is open.
    FileHold& fileHold() const { return *m_hold; }
    // Keeps the sync status in step with the saves; nullptr without an
    // account.
    SyncTracking* syncTracking() const { return m_sync.get(); }

    // Handlers
    void FormCreate();
    void FormResize();
    // Returns whether the window may close.
    bool FormCloseQuery();
    void FormClose();
    void Image1Click();
    void Image2Click();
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

    // Asks the closing question now (the desktop session is ending); a
    // later close request then goes through without asking again.
    bool approveClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void layoutTopBar();
    void setStatusText(const QString& text);
    void showBanner(const QString& text);
    void applyMenuFont();
    void prepareRecovery();
    void afterShown();

    QString m_addressFile;
    std::unique_ptr<FileHold> m_hold;
    AddressGrid* m_grid = nullptr;
    SearchFilter m_searchFilter;
    QLabel* m_statusLabel = nullptr;
    LoadResult m_loaded;
    RecoveryRecord* m_record = nullptr;
    std::unique_ptr<SyncTracking> m_sync;
    StartRecovery m_startRecovery{*this};
    bool m_birthdaysWaitForRecovery = false;
    IdleSearchWork* m_idleWork = nullptr;
    bool m_idleAfterPaint = false;
    bool m_loadFailed = false;
    bool m_firstShow = true;
    bool m_closeApproved = false;
};

extern TForm1* Form1;
