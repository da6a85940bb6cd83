// Level styles of a style-12 report: the "substyle=" setting names the first
// break level drawn in a level style (the substyle level) and the style.
#pragma once

struct RunContext;

// Level style codes (the report styles with the same layouts).
enum LevelStyle {
    kLevelBreak = 0,         // one table; lower break values on a group's first row
    kLevelForm = 2,          // one small table per detail row
    kLevelMasterRow = 3,     // master/detail, the master in one row
    kLevelMasterColumn = 4,  // master/detail, a row per master column
    kLevelDrill = 5,         // every break level a drill level, detail pages below
    kLevelLabel = 8,         // detail rows as label cells, "labelsize=" per line
};

// Reads "substyle=" ("1;<level>|<style>", e.g. "1;2|3"): on success
// ctx->substyle_kind holds the style and *level the substyle level, result
// 0. Fails with -1 and the catalogue text pending: SQ1675 when the setting
// is empty, SQ1620 when the count is not 1, SQ1621 when the level is below
// 2 (or missing), SQ1622 for a style other than 0, 2, 3, 4, 5 and 8.
// Numbers are read from their leading digits; no digits read as 0.
int get_substyle_info(RunContext* ctx, int* level);
