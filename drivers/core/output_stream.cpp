#include "core/output_stream.h"

#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<OutputStream> OutputStream::open(const std::string& path, const char* mode,
                                                 size_t buffer_size, unsigned file_mode) {
    std::string m(mode);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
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

OutputStream::OutputStream(FILE* fp, std::string path, size_t buffer_size)
    : fp_(fp), path_(std::move(path)) {
    if (buffer_size > 0) {
        buffer_.reset(new char[buffer_size]);
        setvbuf(fp_, buffer_.get(), _IOFBF, buffer_size);
    }
}

OutputStream::~OutputStream() {
    if (fp_ && !closed_) std::fclose(fp_);
}

void OutputStream::write(std::string_view text) {
    if (!fp_ || closed_ || text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size()) failed_ = true;
}

void OutputStream::put(char c) {
    if (!fp_ || closed_) return;
    if (std::fputc(c, fp_) == EOF) failed_ = true;
}

void OutputStream::printf(const char* fmt, ...) {
    if (!fp_ || closed_) return;
    va_list ap;
    va_start(ap, fmt);
    if (std::vfprintf(fp_, fmt, ap) < 0) failed_ = true;
    va_end(ap);
}

int OutputStream::close() {
    if (closed_) return close_result_;
    closed_ = true;
    bool bad = failed_ || std::ferror(fp_);
    if (std::fclose(fp_) != 0) bad = true;
    fp_ = nullptr;
    close_result_ = bad ? -1 : 0;
    return close_result_;
}
