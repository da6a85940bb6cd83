// The connector's standard output.
//
// Replies are written with write(2) through one buffer. `reply` writes a text
// and sends it at once, so the host sees each reply line as it is written;
// row output goes through `row_text` and is sent when the buffer is large or
// has waited a little, so a long result streams without a system call per
// cell. A write that fails (the host went away) drops the rest of the output
// silently; the signal path then ends the program.
#pragma once

#include <string_view>

namespace conn {

// Appends text and sends everything buffered.
void reply(std::string_view text);
// printf-style reply; the format is always the program's own text.
void replyf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Appends row output without sending it yet.
void row_text(std::string_view text);
void row_char(char c);
// Sends the buffer when it is large or its oldest text has waited too long.
void flush_if_due();
// Sends everything buffered.
void flush_output();

}  // namespace conn
