// The operands of the report instructions (commands/output/report.cpp), declared once
// for the run-time and for the compiler that lays a report form out.
#pragma once

#include <cstdint>

#include "core/report_form.h"  // report_columns

// Opcode 54 (opening): the device and heading flags.
enum ReportOpenFlag : uint8_t { report_to_print = 1, report_plain = 2 };

// Opcode 85 (layout): bits 0-4 of its operand; the column count stands above
// report_column_shift. Bits 5 and 6 of the report's own option byte hold the
// opening's flags.
enum ReportOption : uint8_t {
  opt_double_spacing = 1,
  opt_totals = 2,
  opt_subtotals = 4,
  opt_summary = 8,
  opt_eject_groups = 16,
  opt_printer = 32,
  opt_plain = 64,
};
inline constexpr int report_column_shift = 7;
