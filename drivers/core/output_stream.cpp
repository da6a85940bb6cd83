#include "core/output_stream.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "text_basics.h"

std::unique_ptr<OutputStream> OutputStream::open(const std::string& path, const char* mode,
                                                 size_t buffer_size, unsigned file_mode) {
    std::string m(mode);
    // Never through a planted link: the last component must be the file itself.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (m.find('a') != std::string::npos) flags |= O_APPEND;
    else flags |= O_TRUNC;
    if (m.find('+') != std::string::npos) flags = (flags & ~O_WRONLY) | O_RDWR;
    int fd = ::open(path.c_str(), flags, file_mode);
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, mode);
    if (!fp) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<OutputStream>(new OutputStream(fp, path, buffer_size));
}

std::unique_ptr<OutputStream> OutputStream::open_temporary(const std::string& final_path, size_t buffer_size,
                                                           unsigned file_mode) {
    size_t slash = final_path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : final_path.substr(0, slash);
    std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
    std::string path = folder + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(path.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    mode_t mask = ::umask(0);
    ::umask(mask);
    FILE* fp = ::fchmod(fd, static_cast<mode_t>(file_mode) & ~mask) == 0 ? fdopen(fd, "w") : nullptr;
    if (!fp) {
        int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = err;
        return nullptr;
    }
    return std::unique_ptr<OutputStream>(new OutputStream(fp, path, buffer_size));
}

OutputStream::OutputStream(FILE* fp, std::string path, size_t buffer_size)
    : fp_(fp), path_(std::move(path)) {
    // Our own buffer in front of an unbuffered file: a write is a copy into
    // it, and the C library's locking and copying happen once per drain.
    capacity_ = buffer_size > 0 ? buffer_size : BUFSIZ;
    buffer_.reset(new char[capacity_]);
    setvbuf(fp_, nullptr, _IONBF, 0);
}

// The writer thread of a write-behind stream and the buffer it writes. The
// caller hands it one full buffer at a time and takes the written one back
// as its next, so the stream holds two buffers at most.
struct OutputStream::Writer {
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    std::unique_ptr<char[]> buffer;
    size_t size = 0;  // bytes of `buffer` still to write; 0 while idle
    bool stop = false;
    int error = 0;  // errno of its first failed write; later buffers are dropped

    void run(FILE* fp) {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [this] { return size > 0 || stop; });
            if (size == 0) return;
            const size_t n = size;
            const bool skip = error != 0;
            lock.unlock();
            int err = 0;
            if (!skip && std::fwrite(buffer.get(), 1, n, fp) != n) err = errno != 0 ? errno : EIO;
            lock.lock();
            if (err != 0) error = err;
            size = 0;
            cv.notify_all();
        }
    }
};

OutputStream::~OutputStream() {
    if (fp_ && !closed_) {
        settle();
        stop_writer();
        std::fclose(fp_);
    }
}

void OutputStream::fail(int error) {
    if (!failed_) error_ = error != 0 ? error : EIO;
    failed_ = true;
}

void OutputStream::write_out(const char* data, size_t size) {
    if (!failed_ && std::fwrite(data, 1, size, fp_) != size) fail(errno);
}

void OutputStream::drain(bool full) {
    if (used_ == 0) return;
    if (full && write_behind_ && !failed_) {
        if (!writer_ && capacity_ < behind_size_) {
            // The first full buffer: the output is large. It goes on in a
            // larger buffer; the writer starts when that one is full.
            std::unique_ptr<char[]> larger(new char[behind_size_]);
            std::memcpy(larger.get(), buffer_.get(), used_);
            buffer_ = std::move(larger);
            capacity_ = behind_size_;
            return;
        }
        if (writer_ || start_writer()) {
            hand_over();
            return;
        }
    }
    settle();
}

void OutputStream::write_behind(size_t buffer_size) {
    write_behind_ = true;
    behind_size_ = buffer_size;
}

bool OutputStream::start_writer() {
    auto w = std::make_unique<Writer>();
    w->buffer.reset(new char[capacity_]);
    // Signals stay with the caller's thread, whose handlers expect them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        Writer* raw = w.get();
        FILE* fp = fp_;
        w->thread = std::thread([raw, fp] { raw->run(fp); });
    } catch (const std::system_error&) {
        w.reset();  // no thread to be had: the stream stays synchronous
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!w) {
        write_behind_ = false;
        return false;
    }
    writer_ = std::move(w);
    return true;
}

void OutputStream::hand_over() {
    Writer& w = *writer_;
    int error = 0;
    {
        std::unique_lock<std::mutex> lock(w.m);
        w.cv.wait(lock, [&w] { return w.size == 0; });
        error = w.error;
        if (error == 0) {
            std::swap(buffer_, w.buffer);
            w.size = used_;
            w.cv.notify_all();
        }
    }
    take_writer_failure(error);
    used_ = 0;
}

void OutputStream::take_writer_failure(int error) {
    if (error != 0 && !failed_) {
        fail(error);
        errno = error_;
    }
}

void OutputStream::settle() {
    if (writer_) {
        std::unique_lock<std::mutex> lock(writer_->m);
        writer_->cv.wait(lock, [this] { return writer_->size == 0; });
        int error = writer_->error;
        lock.unlock();
        take_writer_failure(error);
    }
    if (used_ == 0) return;
    write_out(buffer_.get(), used_);
    used_ = 0;
}

void OutputStream::stop_writer() {
    if (!writer_) return;
    {
        std::lock_guard<std::mutex> lock(writer_->m);
        writer_->stop = true;
        writer_->cv.notify_all();
    }
    writer_->thread.join();
    writer_.reset();
}

void OutputStream::write_slow(std::string_view text) {
    if (!fp_ || closed_ || text.empty()) return;
    drain(true);  // the buffer handed on, or made larger
    if (text.size() < capacity_ - used_) {
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
        return;
    }
    settle();  // larger than the buffer: straight to the file, after what waits
    write_out(text.data(), text.size());
}

char* OutputStream::reserve_slow(size_t n) {
    if (!fp_ || closed_ || n > capacity_) return nullptr;
    drain(true);
    return n <= capacity_ - used_ ? buffer_.get() + used_ : nullptr;
}

void OutputStream::printf(const char* fmt, ...) {
    if (!fp_ || closed_) return;
    va_list ap;
    va_start(ap, fmt);
    std::string text;
    bool ok = format_text(text, fmt, ap);
    va_end(ap);
    if (ok) write(text);
    else fail(errno);
}

int OutputStream::close() {
    if (closed_) return close_result_;
    settle();
    stop_writer();
    closed_ = true;
    capacity_ = 0;
    bool bad = failed_ || std::ferror(fp_);
    if (std::fclose(fp_) != 0) bad = true;
    else if (failed_) errno = error_;  // the write that failed tells why
    fp_ = nullptr;
    close_result_ = bad ? -1 : 0;
    return close_result_;
}

void print_text(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
