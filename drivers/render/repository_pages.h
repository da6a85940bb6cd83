// HTML listing pages of repository files: the page entries of the user's
// results and of the files a user or group may use ("UMlufp=", "UMlgfp="),
// written through the definition index page and delivered when complete.
#pragma once

#include <string_view>

#include "db/repository_listings.h"

struct RunContext;

// Writes one listing entry through the definition index page (the first
// entry, number 0 or 1, creates the page). 0, or -1 when the page cannot be
// created.
int write_listing_entry(RunContext* ctx, const UMPageEntry& entry);

// Ends the listing page (ctx->out_file), closes it and announces it with
// "htmlfile=". 0; -1 with the error pending (SQ0781 when there is no page,
// the write error when the close fails) and nothing announced.
int close_listing_page(RunContext* ctx);

// Writes an entry for every row of `st` (object id, "YYYY/MM/DD HH:MM",
// description), numbered on from *count, or one empty entry numbered *count
// when the statement gave no row; then closes and delivers the page. Form 3
// lists descriptions (2 leaves them empty). 0; -1 after "Error: <message>\n"
// when the statement failed (the page stays open).
int html_link_path(RunContext* ctx, const UMStatement& st, int form, int* count);

// "UMlufp=" (group 0) and "UMlgfp=" (group 1), argument "name;allowed;suffix":
// the HTML page of the files user or group `name` holds a KVRPOBJSBYPRIV row
// for with ALLOWED equal to the value, whose object id ends with the suffix
// ("%" and "_" in it are matched literally); "UMlufp=" lists the current
// user's results first. Fewer than three items answer
// "Error: UMlufp command error, missing values\n" (UMlgfp for groups); a name
// that is not in the repository (or a failed lookup) answers
// "Error: UMlufp command error, user undefined\n". 0 or -1.
int UM_access_page(RunContext* ctx, std::string_view arg, int group);
