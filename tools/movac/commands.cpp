// The own functions of the general commands: output, variables, the
// program's flow, SET. docs/compiler.md lists each with the code it becomes.
#include <cctype>

#include "codegen.h"
#include "core/run_state.h"
#include "expr.h"
#include "values/operator_codes.h"

namespace {

struct SwitchName {
  const char* name;
  int number;  // -1: accepted and compiled to nothing
};

// SET name ON / OFF. Switch 9 (a format procedure is selected) is set only
// by SET FORMAT TO. ECHO, STEP, DEBUG and CARRY steer the interactive
// system, which a compiled program does not have.
const SwitchName switch_names[] = {
    {"BELL", switch_bell},
    {"INTENSITY", switch_attributes},
    {"COLON", switch_delimiters},
    {"SCREEN", switch_say_to_screen},
    {"CONSOLE", switch_console},
    {"ESCAPE", switch_escape},
    {"EJECT", switch_report_option},
    {"TALK", 7},  // a switch the run-time tests nowhere
    {"CONFIRM", switch_editor_option},
    {"PRINT", switch_printer},
    {"ALTERNATE", switch_alternate},
    {"DELETED", switch_hide_deleted},
    {"EXACT", switch_exact},
    {"LINKAGE", switch_linkage},
    {"RAW", switch_raw_print},
    {"ECHO", -1},
    {"STEP", -1},
    {"DEBUG", -1},
    {"CARRY", -1},
};

}  // namespace

void Generator::print_list(Args& a) {
  if (a.end()) return;
  do {
    expression(a);
    em.op(opcode_PRINT, 0);
  } while (a.ch(','));
  expect_end(a);
}

// ? e1, e2
void Generator::question_command(const Node&, Args& a) {
  em.op(opcode_OUTCH, 13);
  print_list(a);
}

// ?? e1, e2
void Generator::double_question_command(const Node&, Args& a) {
  print_list(a);
}

// STORE value TO n1, n2. STORE pops the value, then the names: the names go
// first, so the value's code, compiled first to find TO, is put after them.
void Generator::store_command(const Node&, Args& a) {
  Code value = expression_code(a);
  expect_word(a, "TO");
  int names = name_list(a, false, "variable name");
  expect_end(a);
  em.put(value);
  em.op(opcode_STORE, names);
}

// DO file, and DO &name.
void Generator::do_command(const Node& n, Args& a) {
  a.skip();
  size_t start = a.p;
  std::string name = a.rest();
  if (name.empty()) fail(start, "DO needs the name of a command file");
  if (name.find_first_of(" \t,") != std::string::npos)
    fail(start, "DO takes one command file name");
  if (has_macro(name, 0, name.size())) {
    // The call needs a fixed address: every command file of the program's
    // directory is a candidate, and the macro's value picks one at run time.
    std::string end = em.new_label();
    for (const auto& [file, path] : files->all(program_extensions)) {
      const std::string* label = procedure_for(file);
      if (!label) continue;
      std::string base = file.substr(0, file.rfind('.'));
      for (const std::string& candidate : std::vector<std::string>{base, file}) {
        // !(TRIM(name)) + "|" = "CANDIDATE|": the bar makes the comparison
        // exact whatever SET EXACT says.
        std::string next = em.new_label();
        emit_macro_text(name, 0, name.size(), em);
        em.op(opcode_FUNC, function_trim);
        em.op(opcode_FUNC, function_upper);
        em.text("|");
        em.op(opcode_BINOP, binary_add);
        em.text(candidate + "|");
        em.op(opcode_BINOP, binary_operand(group_compare, 0) + relation_equal);
        em.jump(opcode_JF, next);
        em.call(*label);
        em.jump(opcode_JMP, end);
        em.place(next);
      }
    }
    em.op(opcode_SETON, switch_console);
    em.op(opcode_OUTCH, 13);
    em.text("No command file for DO " + name + " : ");
    emit_macro_text(name, 0, name.size(), em);
    em.op(opcode_BINOP, binary_add);
    em.op(opcode_PRINT, 0);
    em.op(opcode_UNUSED1, 0);
    em.place(end);
    return;
  }
  const std::string* label = procedure_for(name);
  if (!label) {
    std::string message = "command file " + name + " not found";
    if (!options.keep_going) fail(start, message);
    report(n, start, message, true);
    runtime_failure(file_name + " line " + std::to_string(n.line) + ": " + message);
    return;
  }
  em.call(*label);
}

// QUIT, QUIT TO e1, e2
void Generator::quit_command(const Node&, Args& a) {
  if (!a.word("TO")) {
    expect_end(a);
    em.op(opcode_QUIT, 0);
    return;
  }
  int count = expression_list(a);
  expect_end(a);
  em.op(opcode_QUIT, count);
}

void Generator::loop_command(const Node& n, Args&) {
  if (loops.empty()) fail(n.args, "LOOP outside DO WHILE");
  em.jump(opcode_JMP, loops.back().top);
}

void Generator::exit_command(const Node& n, Args&) {
  if (loops.empty()) fail(n.args, "EXIT outside DO WHILE");
  em.jump(opcode_JMP, loops.back().end);
}

// REMARK text: the text as written, a character at a time.
void Generator::remark_command(const Node&, Args& a) {
  em.op(opcode_OUTCH, 13);
  a.skip();
  for (size_t i = a.p; i < a.t.size(); ++i) em.op(opcode_OUTCH, static_cast<unsigned char>(a.t[i]));
}

// CLEAR, CLEAR GETS
void Generator::clear_command(const Node&, Args& a) {
  int gets = a.word("GETS") || a.word("GET") ? 1 : 0;
  expect_end(a);
  em.op(opcode_CLEAR, gets);
}

// RELEASE n1, n2; RELEASE ALL [LIKE / EXCEPT skeleton]
void Generator::release_command(const Node&, Args& a) {
  if (a.word("ALL")) {
    int form = a.word("LIKE") ? 1 : a.word("EXCEPT") ? 2 : 0;
    if (form) require_name(a, true, "skeleton");
    expect_end(a);
    em.op(opcode_RELALL, form);
    return;
  }
  int count = name_list(a, false, "variable name");
  expect_end(a);
  em.op(opcode_RELEASE, count);
}

// WAIT [TO variable]
void Generator::wait_command(const Node&, Args& a) {
  int to = a.word("TO") ? 1 : 0;
  if (to) require_name(a, false, "variable name");
  expect_end(a);
  em.op(opcode_WAIT, to);
}

// SAVE TO file [ALL LIKE / EXCEPT skeleton]: the skeleton goes first.
void Generator::save_command(const Node&, Args& a) {
  expect_word(a, "TO");
  size_t mark = em.mark();
  require_name(a, true, "file name");
  Code file_code = em.take(mark);
  int form = 0;
  if (a.word("ALL")) {
    form = a.word("LIKE") ? 1 : a.word("EXCEPT") ? 2 : 0;
    if (form) require_name(a, true, "skeleton");
  }
  expect_end(a);
  em.put(file_code);
  em.op(opcode_SAVE, form);
}

// RESTORE FROM file [ADDITIVE]
void Generator::restore_command(const Node&, Args& a) {
  expect_word(a, "FROM");
  require_name(a, true, "file name");
  bool additive = a.word("ADDITIVE");
  expect_end(a);
  em.op(opcode_RESTORE, additive ? 1 : 0);
}

void Generator::macro_line(const Node& n, Args&) {
  fail(n.text.find_first_not_of(" \t"), "a macro cannot supply a whole command");
}

void Generator::unknown_command(const Node& n, Args&) {
  fail(n.text.find_first_not_of(" \t"), "unknown command");
}

void Generator::set_text_to(Args& a, int set_operand, int clear_operand) {
  expect_word(a, "TO");
  a.skip();
  size_t from = a.p;
  std::string text = a.rest();
  if (text.empty()) {
    em.op(opcode_SETTO, clear_operand);
    return;
  }
  emit_macro_text(a.t, from, from + text.size(), em);
  em.op(opcode_SETTO, set_operand);
}

// SET FORMAT TO SCREEN / PRINT / file; SET FORMAT TO alone is SCREEN (it
// ends the format file that APPEND and EDIT were using).
void Generator::set_format(Args& a) {
  expect_word(a, "TO");
  if (a.end() || a.word("SCREEN")) {
    expect_end(a);
    em.op(opcode_FMTSCREEN, 0);
    return;
  }
  if (a.word("PRINT")) {
    expect_end(a);
    em.op(opcode_FMTPRINT, 0);
    return;
  }
  a.skip();
  size_t at = a.p;
  std::string name = a.rest();
  if (has_macro(name, 0, name.size()))
    fail(at, "SET FORMAT TO needs a fixed file name, not a macro");
  std::string path = files->find(name, {".FMT", ".PRG", ".CMD"});
  if (path.empty()) fail(at, "format file " + name + " not found");
  const std::string* label = procedure_for(path.substr(path.find_last_of('/') + 1));
  em.format(*label);
}

void Generator::set_command(const Node&, Args& a) {
  a.skip();
  size_t start = a.p;
  for (const SwitchName& s : switch_names) {
    if (!a.peek(s.name)) continue;
    Args b = a;
    b.word(s.name);
    bool on = b.word("ON");
    if (on || b.word("OFF")) {
      a = b;
      expect_end(a);
      if (s.number >= 0) em.op(on ? opcode_SETON : opcode_SETOFF, s.number);
      return;
    }
  }
  if (a.word("ALTERNATE")) {
    if (!a.word("TO")) fail(a.p, "ON, OFF or TO expected");
    if (!name_operand(a, true)) em.text("");
    expect_end(a);
    em.op(opcode_SETTO, 0);
    return;
  }
  // SET DATE TO and SET HEADING TO: the rest of the line as text (macros
  // substituted at run time); nothing after TO clears the setting.
  if (a.word("DATE")) return set_text_to(a, 1, 4);
  if (a.word("HEADING")) return set_text_to(a, 2, 3);
  if (a.word("MARGIN")) {
    expect_word(a, "TO");
    expression(a);
    expect_end(a);
    em.op(opcode_SETMARGIN, 0);
    return;
  }
  if (a.word("DEFAULT")) {
    expect_word(a, "TO");
    require_name(a, true, "drive");
    expect_end(a);
    em.op(opcode_SETDEFAULT, 0);
    return;
  }
  if (a.word("CALL")) {
    expect_word(a, "TO");
    expression(a);
    expect_end(a);
    em.op(opcode_SETCALL, 0);
    return;
  }
  if (a.word("COLOR")) {
    expect_word(a, "TO");
    int count = expression_list(a);
    expect_end(a);
    em.op(opcode_SETCOLOR, count);
    return;
  }
  if (a.word("INDEX")) {
    expect_word(a, "TO");
    int count = a.end() ? 0 : name_list(a, true, "index file name");
    expect_end(a);
    em.op(opcode_SETINDEX, count);
    return;
  }
  if (a.word("FORMAT")) return set_format(a);
  fail(start, "unknown SET command");
}
