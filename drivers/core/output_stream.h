// Buffered output file with checked close.
//
// Every page, CSV file, data file and definition the server writes goes
// through one of these: the file is written through a buffer of the size
// the configuration gives (BUFFER_CACHE_SIZE), and close() reports a failed
// write or close so that no caller announces a file that is not complete.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class OutputStream {
public:
    // Opens `path` with the fopen mode ("w", "a", "wb"...). Returns null when
    // the file cannot be opened; errno tells why. `buffer_size` 0 keeps the
    // C library's default buffer. `file_mode` applies when the file is created.
    static std::unique_ptr<OutputStream> open(const std::string& path, const char* mode,
                                              size_t buffer_size = 0, unsigned file_mode = 0644);
    ~OutputStream();  // closes without reporting; call close() to learn the outcome
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    FILE* fp() { return fp_; }
    const std::string& path() const { return path_; }
    bool ok() const { return fp_ && !failed_ && !std::ferror(fp_); }

    // Appends text as given (never read as a format).
    void write(std::string_view text);
    void put(char c);
    // printf-style output; the format is always the program's own text.
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Flushes and closes. 0 when every write and the close succeeded, else -1.
    // Later calls return the first outcome.
    int close();

private:
    OutputStream(FILE* fp, std::string path, size_t buffer_size);
    FILE* fp_ = nullptr;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    bool failed_ = false;
    bool closed_ = false;
    int close_result_ = 0;
};
