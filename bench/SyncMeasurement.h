#pragma once

#include "Measurement.h"

#include <QString>

// Two-way sync of 10,000 entries (fewer where the run has fewer) with a CardDAV server started for
// it (the tests' Radicale, on a loopback port, its password in a keyring of a desktop session of
// its own), each figure the real `Ordalis --sync` process from its start to its exit:
// - the first sync up, from an address file of 10,000 entries into an
//   empty address book (once: it fills the book);
// - the first sync down, from that book into a folder without a file;
// - an incremental sync after one card was changed on the server and one
//   entry here.
// vdirsyncer does the same with a folder of 10,000 .vcf files against the
// same server in the same run: the peer's figures. For each, the time the
// server reports for its answers is noted beside it, as the first sync up
// waits mostly for the server.
class SyncMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("sync"); }
    QString description() const override;
    // It takes the better part of an hour (the server's part of it), so it
    // runs only when named.
    bool onRequestOnly() const override { return true; }
    void run(BenchContext& context) override;

    static constexpr int Entries = 10'000;
};
