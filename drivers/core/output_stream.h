// Buffered output file with checked close.
//
// Every page, CSV file, data file and definition the server writes goes
// through one of these: the file is written through a buffer of the size
// the configuration gives (BUFFER_CACHE_SIZE), and close() reports a failed
// write or close so that no caller announces a file that is not complete.
// A large output can be switched to write-behind: full buffers are written
// by a thread of the stream's own while the caller fills a second one.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class OutputStream {
public:
    // Opens `path` with the fopen mode ("w", "a", "wb"...). Returns null when
    // the file cannot be opened; errno tells why. `buffer_size` 0 keeps the
    // C library's default buffer size. `file_mode` applies when the file is
    // created. A symbolic link at `path` is never followed (ELOOP).
    static std::unique_ptr<OutputStream> open(const std::string& path, const char* mode,
                                              size_t buffer_size = 0, unsigned file_mode = 0644);
    // Opens a new file for writing `final_path` and renaming it into place:
    // ".<name>.XXXXXX" in the folder of `final_path`, made by mkstemp (created
    // exclusively, never through a link), with `file_mode` less the umask.
    // path() is the temporary name. Null when it cannot be made; errno tells.
    static std::unique_ptr<OutputStream> open_temporary(const std::string& final_path, size_t buffer_size = 0,
                                                        unsigned file_mode = 0644);
    ~OutputStream();  // writes what is buffered and closes without reporting; call close() to learn the outcome
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Write-behind for a large output: once the buffer is full for the
    // first time it grows to `buffer_size` bytes, and from then on each full
    // buffer is handed to a writer thread (all signals blocked there) while
    // the caller goes on in a second buffer of that size. Bytes keep their
    // order; a failed write shows in ok() from the next hand-over on and in
    // close(). A stream that never fills the larger buffer starts no thread.
    // Each hand-over wakes the writer, which costs about as much as writing
    // a small buffer: with 64 KB buffers a page and its CSV copy of 10^6 rows
    // took longer than written directly; with 2 MB the writer keeps up even
    // when it waits for a processor on a busy machine.
    static constexpr size_t kWriteBehindBuffer = 2 * 1024 * 1024;
    void write_behind(size_t buffer_size = kWriteBehindBuffer);

    // The underlying file, with every byte written so far handed to it (so
    // that writes through it stay in order); null once closed.
    FILE* fp() {
        if (fp_ && (used_ || writer_)) settle();
        return fp_;
    }
    const std::string& path() const { return path_; }
    // False once a write failed or the stream is closed. After a failed
    // write errno is set again to the failure's own code, so that a caller
    // can report it (a disk that is full) even when other calls came between.
    bool ok() const {
        if (fp_ && !failed_) return true;
        if (error_ != 0) errno = error_;
        return false;
    }

    // Appends text as given (never read as a format).
    void write(std::string_view text) {
        if (text.size() <= capacity_ - used_) {  // the common case: room in the buffer
            if (!text.empty()) std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
            return;
        }
        write_slow(text);
    }
    void put(char c) {
        if (used_ < capacity_) {
            buffer_[used_++] = c;
            return;
        }
        write_slow(std::string_view(&c, 1));
    }
    // Room for `n` bytes straight in the buffer (what is buffered is handed
    // to the file first when the rest is too small), for a writer that builds
    // its bytes in place; they count once commit() is told how many. Null
    // when `n` exceeds the buffer or the stream is closed: write() them then.
    char* reserve(size_t n) {
        if (n <= capacity_ - used_) return buffer_.get() + used_;
        return reserve_slow(n);
    }
    void commit(size_t n) { used_ += n; }
    // printf-style output; the format is always the program's own text.
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Flushes and closes. 0 when every write and the close succeeded, else -1
    // with errno telling why the first failure happened. Later calls return
    // the first outcome.
    int close();

private:
    struct Writer;

    OutputStream(FILE* fp, std::string path, size_t buffer_size);
    void write_slow(std::string_view text);
    char* reserve_slow(size_t n);
    // Hands the buffered bytes on: a full buffer of a write-behind stream to
    // the writer thread, else straight to the file.
    void drain(bool full);
    void settle();           // the writer idle and every buffered byte in the file
    void hand_over();        // the buffer to the writer thread, its spare one back
    bool start_writer();
    void stop_writer();
    void take_writer_failure(int error);  // the writer's failure becomes the stream's
    void write_out(const char* data, size_t size);  // one write on this thread
    void fail(int error);

    FILE* fp_ = nullptr;
    std::string path_;
    // Bytes wait here until the buffer is full; the file itself is
    // unbuffered, so each drain is one write. capacity_ is 0 once closed, so
    // that writes after close() take the slow path and are dropped.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;  // errno of the first failed write
    bool closed_ = false;
    int close_result_ = 0;
    bool write_behind_ = false;
    size_t behind_size_ = 0;
    std::unique_ptr<Writer> writer_;  // started at the first full buffer
};

// Writes `text` to standard output as given and flushes.
void print_text(std::string_view text);
