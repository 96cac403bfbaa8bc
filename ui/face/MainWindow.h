#pragma once

#include <QString>

#include <functional>
#include <memory>

class AddressGrid;
class FileHold;
class FileVersion;
class QLabel;
class QWidget;
class RecoveryRecord;
class StringGridView;
class SyncTracking;
struct LoadResult;

// What the helpers around the main window see of it: its widget, the
// table and its view, the address file and what its load left, the crash
// record, the sync status, the banner and the status line. The helpers
// (closing, recovery, contacts) take this, never the window's class, so
// that they stand below the window and it alone knows its controls.
class MainWindow
{
public:
    virtual ~MainWindow();

    // The window itself, as the parent of the helpers' dialogs.
    virtual QWidget& widget() = 0;
    // The address file the window shows.
    virtual const QString& addressFile() const = 0;

    virtual AddressGrid& grid() const = 0;
    virtual StringGridView& gridView() const = 0;

    // False when the address file existed at start but could not be read:
    // the grid then does not hold the file's content.
    virtual bool loadFailed() const = 0;
    // The version of the address file the table came from, and what of it
    // the table lacks; an absent version when there was no file.
    virtual const LoadResult& loadResult() const = 0;
    // The table now holds an earlier run's unsaved changes, made on this
    // version of the file: closing compares the file with it.
    virtual void restoredFrom(const FileVersion& baseline) = 0;

    // Keeps unsaved changes safe from a crash; null when the file could
    // not be read.
    virtual RecoveryRecord* recoveryRecord() const = 0;
    // The window's claim on its address file, for as long as it is open.
    virtual FileHold& fileHold() const = 0;
    // Keeps the sync status in step with the saves; null without an
    // account.
    virtual SyncTracking* syncTracking() const = 0;
    // An account set up or removed while the window is open: the tracking
    // to keep in step from now on (null: none).
    virtual void setSyncTracking(std::unique_ptr<SyncTracking> tracking) = 0;
    // The table was saved into the address file, which is now `version`:
    // the next save compares the file with it.
    virtual void savedAs(const FileVersion& version) = 0;
    // Something other than the user changed the table between keystrokes
    // (a sync): rows moved as `rowAfter` says (0 for a row removed). The
    // window keeps its selected cell on its row, and its search.
    virtual void tableChanged(const std::function<int(int)>& rowAfter) = 0;
    // Runs `then` from the event loop once the start is over: after the
    // load, the crash record's questions and the birthdays' start.
    virtual void whenStarted(std::function<void()> then) = 0;
    // Runs `first` whenever the window is about to ask whether to save, and
    // before it goes: work that writes the file ends there.
    virtual void beforeClosing(std::function<void()> first) = 0;

    // The banner under the grid, which says what the window is doing.
    virtual QLabel& banner() const = 0;
    virtual QString statusText() const = 0;
    virtual void setStatusText(const QString& text) = 0;
};
