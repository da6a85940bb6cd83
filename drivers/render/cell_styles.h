// Per-column cell styles of tables and summaries.
#pragma once

struct extra_format {
};

struct summary_format {
};
