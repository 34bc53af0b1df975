// The opcode, operator and function codes the compiler emits, under the
// names its code generator uses. Each is taken from its one declaration:
// opcodes.def (through the Opcode enum), operator_codes.h and the switch
// enum; none is written here as a number.
#pragma once

#include "core/listing_operands.h"
#include "core/opcodes.h"
#include "core/run_state.h"
#include "values/operator_codes.h"

// opc_unassigned names the same UNUSED1 enumerator that command_table.cpp uses as its `none`
// opcode column, for rows with no single instruction of their own. Each opcode_ name below is an
// unscoped Opcode enumerator, so it converts to int without a cast.
inline constexpr int opc_unassigned = opcode_UNUSED1;
// ACCEPT and INPUT are the two prompt_to_variable rows of the command table, and they are emitted
// with operand 1 when a prompt expression came before TO, or 0 when it did not.
inline constexpr int opc_accept = opcode_ACCEPT;
inline constexpr int opc_set_color = opcode_SETCOLOR;
inline constexpr int opc_clear = opcode_CLEAR;
inline constexpr int opc_wait = opcode_WAIT;
inline constexpr int opc_release_all = opcode_RELALL;
inline constexpr int opc_release = opcode_RELEASE;
// EJECT, ERASE, PACK and REINDEX are bare rows, so any text after the command word is rejected
// before the instruction is emitted.
inline constexpr int opc_eject = opcode_EJECT;
inline constexpr int opc_erase = opcode_ERASE;
inline constexpr int opc_input = opcode_INPUT;
inline constexpr int opc_set_call = opcode_SETCALL;
inline constexpr int opc_set_to = opcode_SETTO;
inline constexpr int opc_set_index = opcode_SETINDEX;
inline constexpr int opc_set_default = opcode_SETDEFAULT;
inline constexpr int opc_set_margin = opcode_SETMARGIN;
inline constexpr int opc_restore = opcode_RESTORE;
inline constexpr int opc_save = opcode_SAVE;
inline constexpr int opc_format_screen = opcode_FMTSCREEN;
inline constexpr int opc_format_print = opcode_FMTPRINT;
// The conditional and unconditional jumps go with the label pairs in Generator::loops; the EXIT
// and LOOP rows name opcode_JMP as their main instruction.
inline constexpr int opc_jump_if_false = opcode_JF;
inline constexpr int opc_replace_start = opcode_REPLSTART;
inline constexpr int opc_jump = opcode_JMP;
inline constexpr int opc_push_name = opcode_PUSHNAME;
inline constexpr int opc_store = opcode_STORE;
inline constexpr int opc_time = opcode_TIME;
// The REMARK row names OUTCH as its main instruction, and remark_command emits the code.
inline constexpr int opc_output_char = opcode_OUTCH;
inline constexpr int opc_binary = opcode_BINOP;
inline constexpr int opc_function = opcode_FUNC;
inline constexpr int opc_print = opcode_PRINT;
inline constexpr int opc_inkey = opcode_INKEY;
inline constexpr int opc_macro_expression = opcode_MACRO;
inline constexpr int opc_set_on = opcode_SETON;
inline constexpr int opc_set_off = opcode_SETOFF;
// QUIT is shared by two rows: CANCEL ignores the rest of its line, while QUIT has its own
// function. RETURN is likewise a rest_ignored row.
inline constexpr int opc_quit = opcode_QUIT;
inline constexpr int opc_return = opcode_RETURN;
inline constexpr int opc_peek = opcode_PEEK;
inline constexpr int opc_deleted_mark = opcode_DELETED;
inline constexpr int opc_record_number = opcode_RECNO;
inline constexpr int opc_substring = opcode_SUBSTR;
inline constexpr int opc_eof = opcode_EOF;
inline constexpr int opc_str = opcode_STR;
inline constexpr int opc_date = opcode_DATE;
inline constexpr int opc_macro_name = opcode_MACRONAME;
inline constexpr int opc_short_literal = opcode_SHORT;
inline constexpr int opc_integer_literal = opcode_INT;

// Operands of opcode 16.
inline constexpr int bin_or = binary_or;
inline constexpr int bin_and = binary_and;
inline constexpr int bin_position = binary_position;
inline constexpr int bin_contained = binary_contained;
// bin_compare is the only binary operand built by a call, binary_operand with group_compare and 0,
// rather than taken from a named binary_ constant.
inline constexpr int bin_compare = binary_operand(group_compare, 0);
inline constexpr int bin_subtract = binary_subtract;
inline constexpr int bin_add = binary_add;
inline constexpr int bin_multiply = binary_multiply;
inline constexpr int bin_divide = binary_divide;

// The six relation codes are kept as a list of their own next to bin_compare, not among the
// operands of the binary opcode.
inline constexpr int rel_ge = relation_greater_equal;
inline constexpr int rel_le = relation_less_equal;
inline constexpr int rel_ne = relation_not_equal;
inline constexpr int rel_eq = relation_equal;
inline constexpr int rel_lt = relation_less;
inline constexpr int rel_gt = relation_greater;

// Operands of opcode 17.
inline constexpr int fn_not = function_not;
inline constexpr int fn_negate = function_negate;
inline constexpr int fn_upper = function_upper;
inline constexpr int fn_type = function_type;
inline constexpr int fn_int = function_int;
inline constexpr int fn_val = function_val;
inline constexpr int fn_len = function_len;
inline constexpr int fn_chr = function_chr;
inline constexpr int fn_file = function_file;
inline constexpr int fn_trim = function_trim;
inline constexpr int fn_rank = function_rank;
inline constexpr int fn_test = function_test;

inline constexpr int opc_join_setup = opcode_JOINSET;
inline constexpr int opc_update = opcode_UPDATE;
// LISTREC is the main instruction of both the LIST and DISPLAY rows, which compile through
// list_or_display with a flag that tells the two apart.
inline constexpr int opc_list_record = opcode_LISTREC;
inline constexpr int opc_count_one = opcode_COUNT;
inline constexpr int opc_append_from = opcode_APPFROM;
inline constexpr int opc_at = opcode_AT;
inline constexpr int opc_total_setup = opcode_TOTALSET;
inline constexpr int opc_copy_setup = opcode_COPYSET;
inline constexpr int opc_sum_start = opcode_SUMSTART;
inline constexpr int opc_replace_end = opcode_REPLEND;
inline constexpr int opc_append_from_end = opcode_APPFROMEND;
inline constexpr int opc_scratch = opcode_SCRATCH;
inline constexpr int opc_jump_scratch_eof = opcode_JSCREOF;
inline constexpr int opc_jump_if_empty = opcode_JEMPTY;
inline constexpr int opc_loop_skip = opcode_LOOPSKIP;
inline constexpr int opc_loop_top = opcode_LOOPTOP;
inline constexpr int opc_copy_record = opcode_COPYREC;
inline constexpr int opc_append_blank = opcode_APPBLANK;
inline constexpr int opc_append_from_keep = opcode_APPFROMREC;
inline constexpr int opc_goto = opcode_GOTO;
inline constexpr int opc_count_end = opcode_COUNTEND;
inline constexpr int opc_copy_structure_extended = opcode_COPYSTRX;
// RECALL is the one record_loop row. Its line is read as [scope] [FOR c] [WHILE c], and the
// instruction runs once per record of that scope, which is the current record when no scope is
// given.
inline constexpr int opc_recall = opcode_RECALL;
inline constexpr int opc_delete_file = opcode_DELFILE;
inline constexpr int opc_list_files = opcode_LISTFILES;
inline constexpr int opc_list_fields = opcode_LISTFIELDS;
inline constexpr int opc_next_slot = opcode_NEXTSLOT;
// LOAD is the one file_name row, so the name's code comes before this instruction.
inline constexpr int opc_load = opcode_LOAD;
inline constexpr int opc_create_from = opcode_CREATEFROM;
inline constexpr int opc_reindex = opcode_REINDEX;
inline constexpr int opc_report_open = opcode_REPORTOPEN;
inline constexpr int opc_sum_end = opcode_SUMEND;
inline constexpr int opc_index_on = opcode_INDEXON;
inline constexpr int opc_use = opcode_USE;
inline constexpr int opc_find = opcode_FIND;
inline constexpr int opc_insert = opcode_INSERT;
inline constexpr int opc_pack = opcode_PACK;
inline constexpr int opc_replace = opcode_REPLACE;
inline constexpr int opc_join_record = opcode_JOINREC;
inline constexpr int opc_rename = opcode_RENAME;
inline constexpr int opc_go_bottom = opcode_GOBOTTOM;
inline constexpr int opc_skip_step = opcode_SKIPSTEP;
inline constexpr int opc_top_secondary = opcode_TOPSEC;
inline constexpr int opc_alternate_close = opcode_ALTCLOSE;
inline constexpr int opc_report_layout = opcode_REPORTHEAD;
inline constexpr int opc_next = opcode_NEXT;
inline constexpr int opc_next_step = opcode_NEXTSTEP;
inline constexpr int opc_sum_record = opcode_SUMREC;
inline constexpr int opc_call_routine = opcode_MCALL;
inline constexpr int opc_skip = opcode_SKIP;
inline constexpr int opc_read = opcode_READ;
inline constexpr int opc_reset = opcode_RESET;
inline constexpr int opc_report_end = opcode_REPORTEND;
inline constexpr int opc_select = opcode_SELECT;
inline constexpr int opc_poke = opcode_POKE;
inline constexpr int opc_display_structure = opcode_DISPSTRU;
inline constexpr int opc_display_memory = opcode_DISPMEM;
inline constexpr int opc_at_position = opcode_ATPOS;
// The LOCATE row names SLOT0, and the CONTINUE row names JSLOT with operand 1; the two functions
// emit their code themselves.
inline constexpr int opc_slot0 = opcode_SLOT0;
inline constexpr int opc_slot1 = opcode_SLOT1;
inline constexpr int opc_report_record = opcode_REPORTREC;
inline constexpr int opc_jump_slot = opcode_JSLOT;
inline constexpr int opc_delete = opcode_DELETE;
inline constexpr int opc_sort = opcode_SORT;
inline constexpr int opc_copy_structure = opcode_COPYSTRU;
inline constexpr int opc_total_record = opcode_TOTALREC;
inline constexpr int opc_jump_other_empty = opcode_JOTHEREMPTY;
