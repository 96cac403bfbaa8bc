#pragma once

#include <QObject>
#include <QStringList>

class ContactsImport;
class InstanceChannel;
class MainWindow;
class QWidget;

// Gives the main window its ways in and out for contacts: files dropped
// on it, Ctrl+I and Ctrl+E, Ctrl+C and Ctrl+V in the grid, and files a
// later start of the program hands over.
class ContactsWindow final : public QObject
{
    Q_OBJECT

public:
    explicit ContactsWindow(MainWindow& window);

    // Files given on the command line or through the channel.
    void importFiles(const QStringList& paths);
    void importFilesLater(const QStringList& paths);

    static bool isContactFile(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openImportDialog();

    MainWindow& m_window;
    // The window's widget, for the event filter: while the widget is torn
    // down, its children still hear events, and the MainWindow is gone.
    QWidget* m_widget;
    ContactsImport* m_import = nullptr;
    InstanceChannel* m_channel = nullptr;
};
