// Audit records: "\nAEXOSQL>" lines on standard output, mixed into the
// replies, written when their level is within audit_level and never in the
// batch form.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

struct RunContext;

// Operation numbers of audit_info. SCHEDULE is asked for with 12 and
// recorded as OPID=9.
enum AuditOperation {
    kAuditLogin = 1,
    kAuditLogout = 2,
    kAuditOpen = 5,
    kAuditSave = 6,
    kAuditDelete = 7,
    kAuditReport = 8,
    kAuditSchedule = 12,
    kAuditReportError = 20,
};

// Writes the record of `operation` when `level` <= audit_level and the
// process is not in the batch form. `rows` and `start_clock` (a clock()
// reading taken when the run started) are used by REPORT only. Field values
// are written so that they cannot break the line: "\" and control
// characters (line feeds included) are written as escapes. Always 0.
int audit_info(RunContext* ctx, int level, int operation, long rows = 0, std::clock_t start_clock = 0);

// The record text of an operation without the "\nAEXOSQL>" frame, as
// audit_info would write it now; "" for an unknown operation.
std::string audit_record_text(RunContext* ctx, int operation, long rows, std::clock_t start_clock);

// Called for every command line: definition reads (OPEN), "del=" (DELETE),
// schedules (SCHEDULE) and saves (SAVE) are recorded at level 2 with the
// name after the line's last "/" (or "="). Login lines ("connect",
// "econnect", repository "UM" commands) are never recorded.
void audit_info_command(RunContext* ctx, std::string_view line);
