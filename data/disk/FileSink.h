#pragma once

// Where the writer puts a file's new bytes, in order.
class FileSink
{
public:
    virtual ~FileSink() = default;
    // Throws FileError; the earlier file stays as it was.
    virtual void write(const char* data, long long size) = 0;
};
