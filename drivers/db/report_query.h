// A query on the report cursor whose columns are fetched as text, a batch of
// rows per call: the shape every dictionary listing and value list shares.
#pragma once

#include <string>

#ifndef VEXO_SYBASE

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ora7.h"

struct RunContext;

class ReportQuery {
public:
    // Up to `columns` select-list items, each fetched into `width`-byte
    // strings (NUL included), `batch` rows per fetch.
    ReportQuery(RunContext* ctx, int columns, int width, int batch);
    ReportQuery(const ReportQuery&) = delete;
    ReportQuery& operator=(const ReportQuery&) = delete;

    // Parses `sql` (deferred or not), binds each (":name", value) as a
    // string, defines the columns the statement has (at most `columns`) and
    // executes it. 0, or the cursor's return code (the database message is
    // then on the report connection for get_errmsg). Values stay owned here
    // until the query ends.
    int open(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& binds,
             bool deferred = true);

    // Fetches the next batch. Returns 0 (a full batch), 1403 (end: the last,
    // possibly empty, batch), 1406 (a full batch with a value cut), or
    // another code on failure. `rows` gets the number of rows delivered.
    int fetch(uint32_t& rows);

    // Column `col` (from 0) of row `row` of the last batch; "" for NULL.
    const char* value(uint32_t row, int col) const;
    bool is_null(uint32_t row, int col) const;
    // Columns defined (those the statement has, at most the number asked).
    int columns() const { return defined_; }
    Cda_Def* cursor() const { return cursor_; }

private:
    Cda_Def* cursor_;
    int columns_;
    int width_;
    int batch_;
    int defined_ = 0;
    uint32_t seen_ = 0;
    std::vector<char> data_;
    std::vector<int16_t> ind_;
    std::vector<std::unique_ptr<std::string>> bound_;
};
#endif

// Prints text on standard output as given and flushes.
void db_print(const std::string& text);
