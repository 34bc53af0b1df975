// The code of each command that is not a block. docs/compiler.md lists them
// with the code each becomes.
#include <cctype>
#include <filesystem>

#include "codegen.h"
#include "codes.h"
#include "expr.h"

namespace fs = std::filesystem;

namespace {

struct SwitchName {
  const char* name;
  int number;  // -1: accepted and compiled to nothing
};

// SET name ON / OFF. Switch 9 (a format procedure is selected) is set only
// by SET FORMAT TO. ECHO, STEP, DEBUG and CARRY steer the interactive
// system, which a compiled program does not have.
const SwitchName switch_names[] = {
    {"BELL", 0},       {"INTENSITY", 1}, {"COLON", 2},  {"SCREEN", 3},   {"CONSOLE", 4},
    {"ESCAPE", 5},     {"EJECT", 6},     {"TALK", 7},   {"CONFIRM", 8},  {"PRINT", 10},
    {"ALTERNATE", 11}, {"DELETED", 12},  {"EXACT", 13}, {"LINKAGE", 14}, {"RAW", 15},
    {"ECHO", -1},      {"STEP", -1},     {"DEBUG", -1}, {"CARRY", -1},
};

}  // namespace

void Generator::store(Args& a) {
  // STORE pops the value, then the names: the names go first, so the value's
  // code, compiled first to find TO, is moved after them.
  size_t mark = em.out.size(), count = em.instructions;
  expression(a);
  std::string value = cut(mark, count);
  size_t value_count = count;
  if (!a.word("TO")) fail(a.p, "TO expected");
  int names = 0;
  do {
    require_name(a, false, "variable name");
    ++names;
  } while (a.ch(','));
  expect_end(a);
  paste(value, value_count);
  em.op(opc_store, names);
}

void Generator::print_list(Args& a) {
  if (a.end()) return;
  do {
    expression(a);
    em.op(opc_print, 0);
  } while (a.ch(','));
  expect_end(a);
}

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
    for (const auto& [file, path] : command_files_in(dir, program_extensions)) {
      const std::string* label = procedure_for(file);
      if (!label) continue;
      std::string base = file.substr(0, file.rfind('.'));
      for (const std::string& candidate : std::vector<std::string>{base, file}) {
        // !(TRIM(name)) + "|" = "CANDIDATE|": the bar makes the comparison
        // exact whatever SET EXACT says.
        std::string next = em.new_label();
        emit_macro_text(name, 0, name.size(), em);
        em.op(opc_function, fn_trim);
        em.op(opc_function, fn_upper);
        em.text("|");
        em.op(opc_binary, bin_add);
        em.text(candidate + "|");
        em.op(opc_binary, bin_compare + rel_eq);
        em.jump(opc_jump_if_false, next);
        em.call(*label);
        em.jump(opc_jump, end);
        em.place(next);
      }
    }
    em.op(opc_set_on, switch_console);
    em.op(opc_output_char, 13);
    em.text("No command file for DO " + name + " : ");
    emit_macro_text(name, 0, name.size(), em);
    em.op(opc_binary, bin_add);
    em.op(opc_print, 0);
    em.op(opc_unassigned, 0);
    em.place(end);
    return;
  }
  const std::string* label = procedure_for(name);
  if (!label) {
    std::string message = "command file " + name + " not found";
    if (!options.keep_going) fail(start, message);
    report(n.line, start, message, true);
    runtime_failure(file_name + " line " + std::to_string(n.line) + ": " + message);
    return;
  }
  em.call(*label);
}

void Generator::set_text_to(Args& a, int set_operand, int clear_operand) {
  if (!a.word("TO")) fail(a.p, "TO expected");
  a.skip();
  size_t from = a.p;
  std::string text = a.rest();
  if (text.empty()) {
    em.op(opc_set_to, clear_operand);
    return;
  }
  emit_macro_text(a.t, from, from + text.size(), em);
  em.op(opc_set_to, set_operand);
}

void Generator::set_command(Args& a) {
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
      if (s.number >= 0) em.op(on ? opc_set_on : opc_set_off, s.number);
      return;
    }
  }
  if (a.word("ALTERNATE")) {
    if (!a.word("TO")) fail(a.p, "ON, OFF or TO expected");
    if (!name_operand(a, true)) em.text("");
    expect_end(a);
    em.op(opc_set_to, 0);
    return;
  }
  // SET DATE TO and SET HEADING TO: the rest of the line as text (macros
  // substituted at run time); nothing after TO clears the setting.
  if (a.word("DATE")) return set_text_to(a, 1, 4);
  if (a.word("HEADING")) return set_text_to(a, 2, 3);
  if (a.word("MARGIN")) {
    if (!a.word("TO")) fail(a.p, "TO expected");
    expression(a);
    expect_end(a);
    em.op(opc_set_margin, 0);
    return;
  }
  if (a.word("DEFAULT")) {
    if (!a.word("TO")) fail(a.p, "TO expected");
    require_name(a, true, "drive");
    expect_end(a);
    em.op(opc_set_default, 0);
    return;
  }
  if (a.word("CALL")) {
    if (!a.word("TO")) fail(a.p, "TO expected");
    expression(a);
    expect_end(a);
    em.op(opc_set_call, 0);
    return;
  }
  if (a.word("COLOR")) {
    if (!a.word("TO")) fail(a.p, "TO expected");
    int count = 0;
    do {
      expression(a);
      ++count;
    } while (a.ch(','));
    expect_end(a);
    em.op(opc_set_color, count);
    return;
  }
  if (a.word("INDEX")) {
    if (!a.word("TO")) fail(a.p, "TO expected");
    int count = 0;
    if (!a.end()) do {
        require_name(a, true, "index file name");
        ++count;
      } while (a.ch(','));
    expect_end(a);
    em.op(opc_set_index, count);
    return;
  }
  if (a.word("FORMAT")) {
    if (!a.word("TO")) fail(a.p, "TO expected");
    if (a.word("SCREEN")) {
      expect_end(a);
      em.op(opc_format_screen, 0);
      return;
    }
    if (a.word("PRINT")) {
      expect_end(a);
      em.op(opc_format_print, 0);
      return;
    }
    a.skip();
    size_t at = a.p;
    std::string name = a.rest();
    if (has_macro(name, 0, name.size()))
      fail(at, "SET FORMAT TO needs a fixed file name, not a macro");
    std::string path = find_command_file(dir, name, {".FMT", ".PRG", ".CMD"});
    if (path.empty()) fail(at, "format file " + name + " not found");
    const std::string* label = procedure_for(fs::path(path).filename().string());
    em.format(*label);
    return;
  }
  fail(start, "unknown SET command");
}

void Generator::command(const Node& n) {
  Args a{n.text, n.args};
  switch (n.cmd) {
    case Cmd::QUESTION:
      em.op(opc_output_char, 13);
      print_list(a);
      return;
    case Cmd::DOUBLE_QUESTION:
      print_list(a);
      return;
    case Cmd::STORE:
      store(a);
      return;
    case Cmd::DO:
      do_command(n, a);
      return;
    case Cmd::RETURN:
      em.op(opc_return, 0);
      return;
    case Cmd::CANCEL:
      em.op(opc_quit, 0);
      return;
    case Cmd::QUIT: {
      if (!a.word("TO")) {
        expect_end(a);
        em.op(opc_quit, 0);
        return;
      }
      int count = 0;
      do {
        expression(a);
        ++count;
      } while (a.ch(','));
      expect_end(a);
      em.op(opc_quit, count);
      return;
    }
    case Cmd::LOOP:
      if (loops.empty()) fail(n.args, "LOOP outside DO WHILE");
      em.jump(opc_jump, loops.back().top);
      return;
    case Cmd::EXIT:
      if (loops.empty()) fail(n.args, "EXIT outside DO WHILE");
      em.jump(opc_jump, loops.back().end);
      return;
    case Cmd::REMARK: {
      em.op(opc_output_char, 13);
      a.skip();
      for (size_t i = a.p; i < a.t.size(); ++i)
        em.op(opc_output_char, static_cast<unsigned char>(a.t[i]));
      return;
    }
    case Cmd::ERASE:
      expect_end(a);
      em.op(opc_erase, 0);
      return;
    case Cmd::EJECT:
      expect_end(a);
      em.op(opc_eject, 0);
      return;
    case Cmd::CLEAR:
      if (a.word("GETS") || a.word("GET")) {
        expect_end(a);
        em.op(opc_clear, 1);
        return;
      }
      expect_end(a);
      em.op(opc_clear, 0);
      return;
    case Cmd::SET:
      set_command(a);
      return;
    case Cmd::RELEASE: {
      if (a.word("ALL")) {
        int form = a.word("LIKE") ? 1 : a.word("EXCEPT") ? 2 : 0;
        if (form) require_name(a, true, "skeleton");
        expect_end(a);
        em.op(opc_release_all, form);
        return;
      }
      int count = 0;
      do {
        require_name(a, false, "variable name");
        ++count;
      } while (a.ch(','));
      expect_end(a);
      em.op(opc_release, count);
      return;
    }
    case Cmd::WAIT:
      if (a.word("TO")) {
        require_name(a, false, "variable name");
        expect_end(a);
        em.op(opc_wait, 1);
        return;
      }
      expect_end(a);
      em.op(opc_wait, 0);
      return;
    case Cmd::ACCEPT:
    case Cmd::INPUT: {
      int prompt = 0;
      if (!a.peek("TO")) {
        expression(a);
        prompt = 1;
      }
      if (!a.word("TO")) fail(a.p, "TO expected");
      require_name(a, false, "variable name");
      expect_end(a);
      em.op(n.cmd == Cmd::ACCEPT ? opc_accept : opc_input, prompt);
      return;
    }
    case Cmd::SAVE: {
      if (!a.word("TO")) fail(a.p, "TO expected");
      size_t mark = em.out.size(), count = em.instructions;
      require_name(a, true, "file name");
      std::string file_code = cut(mark, count);
      size_t file_count = count;
      int form = 0;
      if (a.word("ALL")) {
        form = a.word("LIKE") ? 1 : a.word("EXCEPT") ? 2 : 0;
        if (form) require_name(a, true, "skeleton");
      }
      expect_end(a);
      paste(file_code, file_count);
      em.op(opc_save, form);
      return;
    }
    case Cmd::RESTORE: {
      if (!a.word("FROM")) fail(a.p, "FROM expected");
      require_name(a, true, "file name");
      bool additive = a.word("ADDITIVE");
      expect_end(a);
      em.op(opc_restore, additive ? 1 : 0);
      return;
    }
    case Cmd::MACRO:
      fail(n.text.find_first_not_of(" \t"), "a macro cannot supply a whole command");
    case Cmd::UNKNOWN:
      fail(n.text.find_first_not_of(" \t"), "unknown command");
    default:
      data_command(n, a);
      return;
  }
}

void Generator::finish() {}
