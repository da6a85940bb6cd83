// The cell style records of a run: extra_format (table, header and data
// cells, one per column) and summary_format (summary labels and values, one
// per column). render/cell_styles.h fills them from the style lists and
// turns them into tags; the run context holds the summary table.
#pragma once

#include <string>

struct extra_format {
    int tb_set = 0;  // record 0 only: the table style is set
    std::string tb_h_align, tb_width, tb_border, tb_cell_spacing, tb_cell_padding, tb_css_class,
        tb_extra_attrs, tb_lead_text;
    int th_set = 0;  // the column's header style is set
    std::string th_no_wrap, th_row_span, th_col_span, th_h_align, th_v_align, th_cell_width,
        th_cell_height, th_bg_color, th_font_face, th_font_size, th_font_color, th_css_class,
        th_extra_attrs, th_lead_text, th_trail_text;
    int td_set = 0;  // the column's data style is set
    std::string td_no_wrap, td_row_span, td_col_span, td_h_align, td_v_align, td_cell_width,
        td_cell_height, td_bg_color, td_font_face, td_font_size, td_font_color, td_css_class,
        td_extra_attrs, td_lead_text, td_trail_text;
};

struct summary_format {
    int sd_set = 0;  // the column's summary value style is set
    std::string sd_no_wrap, sd_row_span, sd_col_span, sd_h_align, sd_v_align, sd_cell_width,
        sd_cell_height, sd_bg_color, sd_font_face, sd_font_size, sd_font_color, sd_css_class,
        sd_extra_attrs, sd_lead_text, sd_trail_text;
    int sh_set = 0;             // the column's summary label style is set
    std::string sh_show_value;  // 16th shfmt= value: "0" hides the value after the label
    std::string sh_no_wrap, sh_row_span, sh_col_span, sh_h_align, sh_v_align, sh_cell_width,
        sh_cell_height, sh_bg_color, sh_font_face, sh_font_size, sh_font_color, sh_css_class,
        sh_extra_attrs, sh_lead_text, sh_trail_text;
};
