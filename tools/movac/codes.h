// Opcode numbers, operator and function codes the compiler emits.
#pragma once

inline constexpr int opc_unassigned = 1;
inline constexpr int opc_accept = 24;
inline constexpr int opc_set_color = 37;
inline constexpr int opc_clear = 40;
inline constexpr int opc_wait = 42;
inline constexpr int opc_release_all = 50;
inline constexpr int opc_release = 51;
inline constexpr int opc_eject = 61;
inline constexpr int opc_erase = 62;
inline constexpr int opc_input = 64;
inline constexpr int opc_set_call = 74;
inline constexpr int opc_set_to = 78;
inline constexpr int opc_set_index = 81;
inline constexpr int opc_set_default = 82;
inline constexpr int opc_set_margin = 84;
inline constexpr int opc_restore = 96;
inline constexpr int opc_save = 100;
inline constexpr int opc_format_screen = 107;
inline constexpr int opc_format_print = 108;
inline constexpr int opc_jump_if_false = 2;
inline constexpr int opc_replace_start = 3;
inline constexpr int opc_jump = 5;
inline constexpr int opc_push_name = 6;
inline constexpr int opc_store = 9;
inline constexpr int opc_time = 12;
inline constexpr int opc_output_char = 15;
inline constexpr int opc_binary = 16;
inline constexpr int opc_function = 17;
inline constexpr int opc_print = 18;
inline constexpr int opc_inkey = 36;
inline constexpr int opc_macro_expression = 55;
inline constexpr int opc_set_on = 79;
inline constexpr int opc_set_off = 80;
inline constexpr int opc_quit = 93;
inline constexpr int opc_return = 95;
inline constexpr int opc_peek = 102;
inline constexpr int opc_deleted_mark = 114;
inline constexpr int opc_record_number = 115;
inline constexpr int opc_substring = 116;
inline constexpr int opc_eof = 117;
inline constexpr int opc_str = 118;
inline constexpr int opc_date = 119;
inline constexpr int opc_macro_name = 125;
inline constexpr int opc_short_literal = 126;
inline constexpr int opc_integer_literal = 127;

// Operands of opcode 16.
inline constexpr int bin_or = 0;
inline constexpr int bin_and = 1;
inline constexpr int bin_position = 8;
inline constexpr int bin_contained = 16;
inline constexpr int bin_compare = 24;
inline constexpr int bin_subtract = 32;
inline constexpr int bin_add = 33;
inline constexpr int bin_multiply = 34;
inline constexpr int bin_divide = 35;

inline constexpr int rel_ge = 0;
inline constexpr int rel_le = 1;
inline constexpr int rel_ne = 2;
inline constexpr int rel_eq = 3;
inline constexpr int rel_lt = 4;
inline constexpr int rel_gt = 5;

// Operands of opcode 17.
inline constexpr int fn_not = 0;
inline constexpr int fn_negate = 1;
inline constexpr int fn_upper = 2;
inline constexpr int fn_type = 3;
inline constexpr int fn_int = 4;
inline constexpr int fn_val = 5;
inline constexpr int fn_len = 6;
inline constexpr int fn_chr = 7;
inline constexpr int fn_file = 8;
inline constexpr int fn_trim = 9;
inline constexpr int fn_rank = 10;
inline constexpr int fn_test = 11;

inline constexpr int short_true = 0x180, short_false = 0x80;
inline constexpr int str_default_decimals = 0, substr_default_length = 500;

inline constexpr int switch_console = 4;
