// The row window that may lead a "sexec=" text: "START;COUNT;" before the
// statement skips START rows and prints at most COUNT (0: all).
#pragma once

#include <string>

namespace conn {

// Reads the window at the start of `text` when the text begins with a
// digit; `pos` ends after it (0 without a window). False with `refusal` set
// to the reply line when a number has more than 31 digits or is not a
// number that fits an int.
bool read_row_window(const std::string& text, size_t& pos, int& start, int& count, std::string& refusal);

}  // namespace conn
