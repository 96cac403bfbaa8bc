#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

class ImportPlan;
class QPushButton;
class QThread;
class ReadProgress;
class MainWindow;

// Contacts from files or the clipboard into the main window's table. The
// files are read in a thread of their own while the banner shows how far
// it has come, with "Abbrechen", and the window goes on answering; then a
// question tells what each file holds. Nothing changes before the user
// answers "Importieren"; the table is then unsaved like after typing. An
// import asked for meanwhile waits for its turn. Only this object's
// thread, the window's, touches the table.
class ContactsImport final : public QObject
{
    Q_OBJECT

public:
    explicit ContactsImport(MainWindow& window);
    // Cancels a read still running and waits for its thread.
    ~ContactsImport() override;

    void files(const QStringList& paths);
    // Bytes pasted from the clipboard; `name` tells their kind by its
    // suffix.
    void clipboard(const QByteArray& bytes, const QString& name);

    bool reading() const { return m_thread != nullptr; }
    // As the banner's "Abbrechen": the read stops, the table stays.
    void cancel();

    // The question for a plan, and the import once it is answered.
    // Returns the number of entries added.
    static int plan(MainWindow& window, const ImportPlan& plan);
    static QString questionText(const ImportPlan& plan);

Q_SIGNALS:
    // An import has ended: after its question, its cancel or its error.
    void finished(int added);

private:
    struct Job
    {
        QStringList paths;
        QByteArray bytes;
        QString bytesName;
    };

    void enqueue(Job job);
    void startNext();
    void readDone();
    void showProgress();
    QString readingText() const;

    MainWindow& m_window;
    QList<Job> m_waiting;
    Job m_job;
    QThread* m_thread = nullptr;
    std::unique_ptr<ReadProgress> m_progress;
    // Written by the reading thread before it ends, read after.
    std::unique_ptr<ImportPlan> m_plan;
    std::exception_ptr m_error;
    QTimer m_tick;
    QPushButton* m_cancel = nullptr;
};
