// The local time stamp written into pages and registration records.
#pragma once

// Writes the current local time as "%Y/%m/%d %H:%M" (16 characters) into
// `out`, which holds at least 30 bytes. Returns 0.
int get_timestamp(char* out);
