#pragma once

#include <QtGlobal>

#include <atomic>
#include <exception>

// How far the reading of some files has come, and whether it should stop:
// one thread reads, another watches and may cancel. Counted in bytes of the
// files; a file read twice (a CSV list found not to be UTF-8) counts twice.
class ReadProgress final
{
public:
    // Thrown in the reading thread at the next chunk after cancel().
    class Cancelled final : public std::exception
    {
    public:
        const char* what() const noexcept override { return "import cancelled"; }
    };

    void addTotal(qint64 bytes) { m_total += bytes; }
    void advance(qint64 bytes) { m_done += bytes; }
    qint64 total() const { return m_total; }
    qint64 done() const { return m_done; }
    // 0 to 100.
    int percent() const;

    // Which of the files is being read, from 0.
    void setFile(int index) { m_file = index; }
    int file() const { return m_file; }

    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    void throwIfCancelled() const;

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<int> m_file{0};
    std::atomic<bool> m_cancelled{false};
};
