/*
 * Runs one statement on the cursor of the report connection and hands its rows out as text. open
 * parses, binds, counts the columns, gives the cursor column-wise buffers and executes; fetch then
 * refills those buffers batch by batch, and value and is_null read them until the next fetch
 * overwrites them. The cursor belongs to the connection, so two queries on one context cannot be
 * read side by side.
 */
#include "db/report_query.h"

#include <cstdio>
#include <cstring>

#include "core/run_context.h"
#include "db/report_connection.h"

void db_print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

#ifndef VEXO_SYBASE
namespace {

Cda_Def* report_cursor(RunContext* ctx) {
    return &report_connection_of(ctx).cursor;
}

}  // namespace

ReportQuery::ReportQuery(RunContext* ctx, int columns, int width, int batch)
    : cursor_(report_cursor(ctx)), columns_(columns), width_(width), batch_(batch) {}

int ReportQuery::open(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& binds,
                      bool deferred) {
    seen_ = 0;
    defined_ = 0;
    if (int rc = oparse(cursor_, sql.c_str(), -1, deferred ? 1 : 0, 2)) return rc;
    bound_.clear();
    for (const auto& [name, value] : binds) {
        // Each value has its own heap string, so the address given to obndra stays valid while
        // bound_ grows.
        bound_.push_back(std::make_unique<std::string>(value));
        std::string& v = *bound_.back();
        if (int rc = obndra(cursor_, name.c_str(), -1, v.data(), static_cast<int32_t>(v.size() + 1),
                            ora7::kExtString, -1, nullptr, nullptr, nullptr, 0, nullptr))
            return rc;
    }
    int present = 0;
    // Stops at the first position odescr refuses: five columns asked of a three-column statement
    // give 3.
    while (present < columns_ &&
           odescr(cursor_, present + 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
        ++present;
    if (present == 0 && cursor_->rc != ora7::kNoMoreItems) return cursor_->rc;
    data_.assign(static_cast<size_t>(present) * batch_ * width_, '\0');
    ind_.assign(static_cast<size_t>(present) * batch_, 0);
    for (int c = 0; c < present; ++c) {
        if (int rc = odefin(cursor_, c + 1, data_.data() + static_cast<size_t>(c) * batch_ * width_, width_,
                            ora7::kExtString, -1, ind_.data() + static_cast<size_t>(c) * batch_, nullptr, -1, -1,
                            nullptr, nullptr))
            return rc;
    }
    defined_ = present;
    return oexec(cursor_);
}

int ReportQuery::fetch(uint32_t& rows) {
    rows = 0;
    stop_if_signalled();
    int rc = ofen(cursor_, batch_);
    if (rc != 0) stop_if_signalled();  // an interrupted statement may end as if its rows were done
    if (rc != 0 && rc != ora7::kNoData && rc != ora7::kTruncated) return rc;
    // rpc counts rows since execution, so 130 after 100 means 30 new rows.
    rows = cursor_->rpc - seen_;
    seen_ = cursor_->rpc;
    return rc;
}

const char* ReportQuery::value(uint32_t row, int col) const {
    if (col >= defined_ || is_null(row, col)) return "";
    // Cells lie column by column: with batch 50 and width 200, column 1, row 3 starts at byte
    // 10600.
    return data_.data() + (static_cast<size_t>(col) * batch_ + row) * width_;
}

bool ReportQuery::is_null(uint32_t row, int col) const {
    if (col >= defined_) return true;
    return ind_[static_cast<size_t>(col) * batch_ + row] < 0;
}
#endif
