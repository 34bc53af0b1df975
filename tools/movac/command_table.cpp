// The command table: one row per command of the language, giving the shape
// of its line, its opcode and operand, or the function named after it that
// compiles it. A command is found here by its name; docs/compiler.md lists
// the code each becomes.
#include <array>

#include "codegen.h"

namespace {

using G = Generator;

// The opcode column of a row whose command has no one instruction of its own
// (a call, or nothing compiled). For Shape::own rows the column names the
// command's main instruction, for the reader; the function emits the code.
constexpr Opcode none = opcode_UNUSED1;

// clang-format off
constexpr CommandRule command_rules[] = {
    // command            shape                        opcode             operand  own function
    {Cmd::QUESTION,        Shape::own,                  opcode_PRINT,      0, &G::question_command},
    {Cmd::DOUBLE_QUESTION, Shape::own,                  opcode_PRINT,      0, &G::double_question_command},
    {Cmd::AT,              Shape::own,                  opcode_AT,         0, &G::at_command},
    {Cmd::ACCEPT,          Shape::prompt_to_variable,   opcode_ACCEPT,     0, nullptr},
    {Cmd::APPEND,          Shape::own,                  opcode_INTERACT,   0, &G::append_command},
    {Cmd::BROWSE,          Shape::own,                  opcode_INTERACT,   0, &G::browse_command},
    {Cmd::CALL,            Shape::own,                  opcode_MCALL,      0, &G::call_command},
    {Cmd::CANCEL,          Shape::rest_ignored,         opcode_QUIT,       0, nullptr},
    {Cmd::CHANGE,          Shape::own,                  opcode_INTERACT,   0, &G::change_command},
    {Cmd::CLEAR,           Shape::own,                  opcode_CLEAR,      0, &G::clear_command},
    {Cmd::CONTINUE,        Shape::own,                  opcode_JSLOT,      1, &G::continue_command},
    {Cmd::COPY,            Shape::own,                  opcode_COPYSET,    0, &G::copy_command},
    {Cmd::COUNT,           Shape::own,                  opcode_COUNT,      0, &G::count_command},
    {Cmd::CREATE,          Shape::own,                  opcode_INTERACT,   0, &G::create_command},
    {Cmd::DELETE,          Shape::own,                  opcode_DELETE,     0, &G::delete_command},
    {Cmd::DISPLAY,         Shape::own,                  opcode_LISTREC,    0, &G::display_command},
    {Cmd::DO,              Shape::own,                  none,              0, &G::do_command},
    {Cmd::EDIT,            Shape::own,                  opcode_INTERACT,   0, &G::edit_command},
    {Cmd::EJECT,           Shape::bare,                 opcode_EJECT,      0, nullptr},
    {Cmd::ERASE,           Shape::bare,                 opcode_ERASE,      0, nullptr},
    {Cmd::EXIT,            Shape::own,                  opcode_JMP,        0, &G::exit_command},
    {Cmd::FIND,            Shape::own,                  opcode_FIND,       0, &G::find_command},
    {Cmd::GO,              Shape::own,                  opcode_GOTO,       0, &G::go_command},
    {Cmd::GOTO,            Shape::own,                  opcode_GOTO,       0, &G::go_command},
    {Cmd::HELP,            Shape::interactive,          none,              0, nullptr},
    {Cmd::INDEX,           Shape::own,                  opcode_INDEXON,    0, &G::index_command},
    {Cmd::INPUT,           Shape::prompt_to_variable,   opcode_INPUT,      0, nullptr},
    {Cmd::INSERT,          Shape::own,                  opcode_INSERT,     0, &G::insert_command},
    {Cmd::JOIN,            Shape::own,                  opcode_JOINSET,    0, &G::join_command},
    {Cmd::LIST,            Shape::own,                  opcode_LISTREC,    0, &G::list_command},
    {Cmd::LOAD,            Shape::file_name,            opcode_LOAD,       0, nullptr},
    {Cmd::LOCATE,          Shape::own,                  opcode_SLOT0,      0, &G::locate_command},
    {Cmd::LOOP,            Shape::own,                  opcode_JMP,        0, &G::loop_command},
    {Cmd::MODIFY,          Shape::own,                  opcode_INTERACT,   0, &G::modify_command},
    {Cmd::PACK,            Shape::bare,                 opcode_PACK,       0, nullptr},
    {Cmd::POKE,            Shape::own,                  opcode_POKE,       0, &G::poke_command},
    {Cmd::QUIT,            Shape::own,                  opcode_QUIT,       0, &G::quit_command},
    {Cmd::READ,            Shape::own,                  opcode_READ,       0, &G::read_command},
    {Cmd::RECALL,          Shape::record_loop,          opcode_RECALL,     0, nullptr},
    {Cmd::REINDEX,         Shape::bare,                 opcode_REINDEX,    0, nullptr},
    {Cmd::RELEASE,         Shape::own,                  opcode_RELEASE,    0, &G::release_command},
    {Cmd::REMARK,          Shape::own,                  opcode_OUTCH,      0, &G::remark_command},
    {Cmd::RENAME,          Shape::own,                  opcode_RENAME,     0, &G::rename_command},
    {Cmd::REPLACE,         Shape::own,                  opcode_REPLACE,    0, &G::replace_command},
    {Cmd::REPORT,          Shape::own,                  opcode_REPORTOPEN, 0, &G::report_command},
    {Cmd::RESET,           Shape::own,                  opcode_RESET,      0, &G::reset_command},
    {Cmd::RESTORE,         Shape::own,                  opcode_RESTORE,    0, &G::restore_command},
    {Cmd::RETURN,          Shape::rest_ignored,         opcode_RETURN,     0, nullptr},
    {Cmd::SAVE,            Shape::own,                  opcode_SAVE,       0, &G::save_command},
    {Cmd::SELECT,          Shape::own,                  opcode_SELECT,     0, &G::select_command},
    {Cmd::SET,             Shape::own,                  opcode_SETON,      0, &G::set_command},
    {Cmd::SKIP,            Shape::own,                  opcode_SKIP,       0, &G::skip_command},
    {Cmd::SORT,            Shape::own,                  opcode_SORT,       0, &G::sort_command},
    {Cmd::STORE,           Shape::own,                  opcode_STORE,      0, &G::store_command},
    {Cmd::SUM,             Shape::own,                  opcode_SUMREC,     0, &G::sum_command},
    {Cmd::TOTAL,           Shape::own,                  opcode_TOTALSET,   0, &G::total_command},
    {Cmd::UPDATE,          Shape::own,                  opcode_UPDATE,     0, &G::update_command},
    {Cmd::USE,             Shape::own,                  opcode_USE,        0, &G::use_command},
    {Cmd::WAIT,            Shape::own,                  opcode_WAIT,       0, &G::wait_command},
    // Lines that are no command.
    {Cmd::MACRO,           Shape::own,                  none,              0, &G::macro_line},
    {Cmd::UNKNOWN,         Shape::own,                  none,              0, &G::unknown_command},
};
// clang-format on

// No command has two rows.
constexpr bool one_row_each() {
  // Each row is counted against every row, itself included, so a count other than 1 means a
  // duplicate. The quadratic scan runs only at compile time.
  for (const CommandRule& rule : command_rules) {
    int rows = 0;
    for (const CommandRule& other : command_rules) rows += other.cmd == rule.cmd;
    if (rows != 1) return false;
  }
  return true;
}
// A duplicate row stops the build; otherwise the later row would silently overwrite the earlier
// one in rules_by_command.
static_assert(one_row_each(), "a command has two rows in the command table");

// The words the parser takes apart itself (IF, ELSE, DO WHILE, TEXT, NOTE,
// ...) never reach the table as a command line; should one do so, it is
// reported as a command the compiler cannot compile.
constexpr CommandRule not_compiled{Cmd::UNKNOWN, Shape::interactive, none, 0, nullptr};

// There is one lookup slot per Cmd value from zero through MACRO, and a command's enumerator value
// is used directly as its index.
constexpr size_t cmd_count = static_cast<size_t>(Cmd::MACRO) + 1;

// The table is built once, on the first call, as a function-local static, and C++ makes that first
// initialization thread-safe. Its entries point into command_rules, which has static storage, so
// they never dangle.
const std::array<const CommandRule*, cmd_count>& rules_by_command() {
  static const std::array<const CommandRule*, cmd_count> table = [] {
    std::array<const CommandRule*, cmd_count> t{};
    // Filling every slot first means that a Cmd with no row, such as a word the parser handles
    // itself, maps to not_compiled instead of a null pointer.
    t.fill(&not_compiled);
    for (const CommandRule& rule : command_rules) t[static_cast<size_t>(rule.cmd)] = &rule;
    return t;
  }();
  return table;
}

}  // namespace

// This never yields null: every slot holds either a row or not_compiled.
const CommandRule& command_rule(Cmd cmd) {
  return *rules_by_command()[static_cast<size_t>(cmd)];
}

// The Args cursor starts at n.args, the same offset that the final fail reports. Every check that
// calls fail runs before em.op, and fail does not return, so a rejected line emits nothing.
void Generator::command(const Node& n) {
  const CommandRule& rule = command_rule(n.cmd);
  Args a{n.text, n.args};
  switch (rule.shape) {
    case Shape::own:
      // A Shape::own row without a function falls through to the same "needs the interactive
      // system" failure as an interactive row.
      if (!rule.compile) break;  // a row without its function: not compiled
      (this->*rule.compile)(n, a);
      return;
    case Shape::bare:
      expect_end(a);
      em.op(rule.opcode, rule.operand);
      return;
    case Shape::rest_ignored:
      // For CANCEL and RETURN the instruction is emitted whatever follows the command word,
      // because the rest of the line is never read.
      em.op(rule.opcode, rule.operand);
      return;
    case Shape::file_name:
      // The name's code is emitted before the opcode, and nothing may follow it.
      require_name(a, true, "file name");
      expect_end(a);
      em.op(rule.opcode, rule.operand);
      return;
    // For example, ACCEPT "Name?" TO n gives the prompt's code, the name, then ACCEPT 1, while
    // INPUT TO n gives INPUT 0. The row's operand column is not used here.
    case Shape::prompt_to_variable: {
      int prompt = 0;
      if (!a.peek("TO")) {
        expression(a);
        prompt = 1;
      }
      expect_word(a, "TO");
      require_name(a, false, "variable name");
      expect_end(a);
      em.op(rule.opcode, prompt);
      return;
    }
    case Shape::record_loop:
      // The row's opcode and operand are passed on, and record_command reads the scope clauses and
      // builds the loop around the instruction.
      record_command(a, rule.opcode, rule.operand);
      return;
    // This covers HELP and the not_compiled fallback, whose shape is interactive, so a Cmd without
    // a row ends here too.
    case Shape::interactive:
      break;
  }
  // The message names the command through command_name, and the error is placed at the start of
  // its arguments.
  fail(n.args,
       std::string(command_name(n.cmd)) + " needs the interactive system and cannot be compiled");
}
