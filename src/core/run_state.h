// The machine's registers and switches: the state every layer may read.
//
// Instruction encoding (OV1 file, instruction n at byte offset 3 x n):
//
//    byte 0      byte 1         byte 2
//   +--------+--------------+--------------+
//   | opcode | operand low  | operand high |
//   +--------+--------------+--------------+
//
// Opcode 0x00-0x7F: command, dispatched through the opcode table.
// Opcode 0x80-0xFF: address form. Bits 0-2 select the form, bits 3-6 are the
// top four bits of a 20-bit value whose low 16 bits are the operand:
//   form 0  call the instruction at value
//   form 1  push the constant at text address value (OV2)
//   form 2  select the format procedure at instruction value (switch 9 on)
//   forms 3-7 never occur in a valid program file (error 25).
//
// The run state: every piece of state that lives for the whole run, its
// owner (the file that defines it and alone changes it, unless said) and what
// it holds. A new piece of state is added here.
//
//   Global records (declared in the owner's header):
//   interp            core/run_state.cpp       counter, ip, opcode, operand,
//                                              next step, switches, format
//   control           machine/control.cpp      call stack, exit slots, NEXT
//                                              counts, last key
//   code_cache,       machine/caches.cpp       the resident OV1 pages and OV2
//   text_cache                                 windows, their handles
//   vstack            values/stack.cpp         the value stack and the pending
//                                              input fields below low_limit
//   number_operand[2] values/decimal.cpp       the operands of the last
//                                              arithmetic (also result, static)
//   macro_compiler    values/compiler.cpp      the code and constants of the
//                                              last run-time compilation
//   variables         memvars/variables.cpp    the memory-variable table and pool
//   areas[3],         database/workarea.cpp    the work areas (primary,
//   current_area                               secondary, scratch), the selected one
//   area_indexes[2]   database/indexing.cpp    the master index of areas 0 and 1
//   ndx_io            database/ndx.cpp         page transfer counts (measurements)
//   output            devices/output.cpp       device mask, alternate file,
//                                              printer margin, heading, date
//   screen_state      devices/screen.cpp       pages, cursor, attributes
//   startup_facts     core/run_state.cpp       what start-up found (program
//                                              prefix, break check)
//   abort_in_progress core/run_state.cpp       set while the abort runs
//   keyboard_check_   core/run_state.cpp       the keyboard check lower layers
//   action                                     make (set by start-up)
//   user_memory       commands/machine/user_memory.cpp  POKE/LOAD/CALL memory
//   editor            forms/field_editor.cpp   the field being edited
//   listing           commands/output/listing.cpp LIST/DISPLAY/SUM in progress
//   at_state          forms/say.cpp            the @ SAY/GET being built
//   fuzz_instruction_ run/interpreter.cpp      fuzzing builds only: the
//   budget                                     instructions a run may start
//
//   File-static state (reached only through its file's functions):
//   abort_state               run/abort.cpp            the abort's progress
//   plans                     run/statement_plans.cpp  statements decoded
//                                                      for the fast path
//                                                      (reset at start)
//   read_state, report        commands/screen/read.cpp,       a READ, a REPORT in
//                             commands/output/report.cpp  progress
//   substitution_run          memvars/macro.cpp        the macro chain guard
//   nesting                   values/compiler.cpp      expression depth guard
//   text_transfer, pending    database/bulk.cpp        a bulk command's text
//                                                      file, its file to rename
//   copying, appending, rw,   commands/data/*.cpp      the bulk commands in
//   totalling, updating,                               progress (COPY, APPEND,
//   joining, sort arenas                               PACK/INSERT, TOTAL,
//                                                      UPDATE, JOIN, SORT)
//   drive_dirs, default_letter, platform/files.cpp     the drives, the current
//   positions                                          drive, handle positions
//   the file system in place  platform/file_system.cpp host, memory or faulty
//   fixed date and time,      platform/system.cpp      --today, --now,
//   printer path                                       --printer
//   tty, handlers             platform/terminal.cpp    the terminal's modes
//   break_check, pending_scan platform/console.cpp     the console's key state
#pragma once

#include <cstdint>
#include <string>

// The address forms (opcode bits 0-2 when bit 7 is set).
enum AddressForm : uint8_t { form_call = 0, form_constant = 1, form_format = 2 };
inline constexpr uint8_t address_form_bit = 0x80;

// The opcode byte of an address-form instruction for a 20-bit value (whose
// low 16 bits are the operand).
constexpr uint8_t address_form_opcode(AddressForm form, uint32_t value) {
  return static_cast<uint8_t>(address_form_bit | ((value >> 16) & 0x0F) << 3 | form);
}

enum NextStep : uint8_t { step_advance = 0, step_jump = 1, step_positioned = 2 };

struct Interpreter {
  int32_t counter = 0;          // index of the instruction being executed
  const uint8_t* ip = nullptr;  // next instruction inside the resident code page
  uint8_t opcode = 0;
  uint16_t operand = 0;  // a handler may change it before a relative jump
  uint8_t next_step = step_advance;
  int32_t format_procedure = 0;
  uint16_t switches = 0x00FF;  // bit n is switch n
};

extern Interpreter interp;

// The switches the system itself tests. The program sets and clears any of
// the 16 through opcodes 79 and 80 (SET ... ON / OFF); switch 7 is tested
// nowhere. Switches 0 to 7 are on at start (0x00FF).
enum Switch : int {
  switch_bell = 0,              // ring the bell where the system beeps
  switch_attributes = 1,        // @ SAY / GET display attributes
  switch_delimiters = 2,        // GET delimiters shown
  switch_say_to_screen = 3,     // @ output to the screen (off: the printer); Ctrl-S pauses
  switch_console = 4,           // console output
  switch_escape = 5,            // ESC interrupts the program
  switch_report_option = 6,     // report writer option
  switch_editor_option = 8,     // field editor option
  switch_format_procedure = 9,  // a format procedure is selected
  switch_printer = 10,          // printer output
  switch_alternate = 11,        // alternate-file output
  switch_hide_deleted = 12,     // records marked deleted are passed over (SET DELETED)
  switch_exact = 13,            // exact comparison of character values (SET EXACT)
  switch_linkage = 14,          // a loop's SKIP moves the other work area too (SET LINKAGE)
  switch_raw_print = 15,        // ? prints values as stored, without the separating space
};

inline bool test_switch(int n) {
  return (interp.switches >> n) & 1;
}

// What start-up found; start-up fills it, the normal end and the abort read
// it back.
struct StartupFacts {
  bool break_check = true;  // Ctrl-Break checking state found at start
  std::string code_path, text_path;
};

extern StartupFacts startup_facts;
