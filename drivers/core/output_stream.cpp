#include "core/output_stream.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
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

OutputStream::~OutputStream() {
    if (fp_ && !closed_) {
        drain();
        std::fclose(fp_);
    }
}

void OutputStream::drain() {
    if (used_ == 0) return;
    if (!failed_ && std::fwrite(buffer_.get(), 1, used_, fp_) != used_) failed_ = true;
    used_ = 0;
}

void OutputStream::write_slow(std::string_view text) {
    if (!fp_ || closed_ || text.empty()) return;
    drain();
    if (text.size() >= capacity_) {  // larger than the buffer: straight to the file
        if (!failed_ && std::fwrite(text.data(), 1, text.size(), fp_) != text.size()) failed_ = true;
        return;
    }
    std::memcpy(buffer_.get(), text.data(), text.size());
    used_ = text.size();
}

char* OutputStream::reserve_slow(size_t n) {
    if (!fp_ || closed_ || n > capacity_) return nullptr;
    drain();
    return buffer_.get();
}

void OutputStream::printf(const char* fmt, ...) {
    if (!fp_ || closed_) return;
    va_list ap;
    va_start(ap, fmt);
    std::string text;
    bool ok = format_text(text, fmt, ap);
    va_end(ap);
    if (ok) write(text);
    else failed_ = true;
}

int OutputStream::close() {
    if (closed_) return close_result_;
    drain();
    closed_ = true;
    capacity_ = 0;
    bool bad = failed_ || std::ferror(fp_);
    if (std::fclose(fp_) != 0) bad = true;
    fp_ = nullptr;
    close_result_ = bad ? -1 : 0;
    return close_result_;
}

void print_text(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
