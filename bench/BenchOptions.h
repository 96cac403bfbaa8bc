#pragma once

#include <QString>
#include <QStringList>

// The command line of the benchmark.
class BenchOptions final
{
public:
    int entries = 100000;
    int runs = 5;
    // Where the generated file goes and stays; empty: a scratch folder that
    // is removed at the end.
    QString keepFile;
    // Folder for the generated file and everything written, when no
    // keepFile names one.
    QString directory;
    QString searchText = QStringLiteral("muel");
    // Measurement names to run; empty: all.
    QStringList only;
    bool help = false;

    // Throws std::invalid_argument with a message for the user.
    static BenchOptions parse(const QStringList& arguments);
    static QString usage(const QStringList& measurementLines);
};
