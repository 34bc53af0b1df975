// The code generator's state and its parts: the structure of a file
// (codegen.cpp), the command table (command_table.cpp) and the commands'
// own functions (commands.cpp, records.cpp, data_commands.cpp,
// report_form.cpp). Each command of the language is a row of the table;
// a command that needs more than the row's shape has a function named after
// it, which the row names.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compiler.h"
#include "emitter.h"
#include "source.h"
#include "syntax.h"

struct CompileError {
  size_t pos;  // in the logical line, or npos
  std::string message;
};

// A cursor over a command's argument text.
struct Args {
  const std::string* text;
  size_t p;
  Args(const std::string& s, size_t at) : text(&s), p(at), t(s) {}
  Args(const Args& o) : text(o.text), p(o.p), t(*o.text) {}
  Args& operator=(const Args& o) {
    text = o.text;
    p = o.p;
    return *this;
  }
  const std::string& t;
  void skip();
  bool end();
  size_t word_end(size_t from) const;
  // The keyword at the cursor (case ignored; four letters or more may
  // abbreviate it), not moving.
  bool peek(const char* keyword);
  bool word(const char* keyword);  // the same, moving past it
  bool ch(char c);
  std::string rest();
};

inline const std::vector<std::string> program_extensions = {".PRG", ".CMD"};

struct Procedure {
  std::string path;
  std::string label;
};

// The scope and conditions of a record command.
struct Scope {
  enum Kind { none, current, all, next, record, rest } kind = none;
  Code count;  // the NEXT / RECORD count
  bool has_for = false, has_while = false;
  Code for_code, while_code;
};

struct Loop {
  std::string top, end;
};

struct Generator;
using CommandFunction = void (Generator::*)(const Node& n, Args& a);

// How a command's line is read and the code it becomes.
enum class Shape : uint8_t {
  own,                 // its own function reads the line and emits the code
  bare,                // nothing may follow the command word: OPCODE OPERAND
  rest_ignored,        // what follows the command word is not read: OPCODE OPERAND
  file_name,           // one file name: the name, OPCODE OPERAND
  prompt_to_variable,  // [prompt] TO variable: [prompt], name, OPCODE 1 with a prompt
  record_loop,         // [scope] [FOR c] [WHILE c]: a record loop (default: the
                       // current record) of OPCODE OPERAND
  interactive,         // needs the interactive system: not compiled
};

struct CommandRule {
  Cmd cmd;
  Shape shape;
  Opcode opcode;
  int operand;
  CommandFunction compile;  // Shape::own
};

// The row of a command; every command of the language has one.
const CommandRule& command_rule(Cmd cmd);

struct Generator {
  CompileOptions options;
  ProgramFiles* files = nullptr;
  CompileOutput out;
  Emitter em;
  const SourceFile* source_file = nullptr;      // the file being compiled
  std::string file_name;                        // its name, for messages
  std::map<std::string, Procedure> procedures;  // by upper-case file name
  std::vector<std::string> queue;               // files to compile, in order
  std::vector<Loop> loops;

  // codegen.cpp: the structure of a file and the common clauses.
  [[noreturn]] void fail(size_t pos, const std::string& message);
  void expect_end(Args& a);
  void expect_word(Args& a, const char* keyword);  // "KEYWORD expected" without it
  void expression(Args& a);
  Code expression_code(Args& a);  // an expression's code, taken out to be put later
  bool name_operand(Args& a, bool file);
  void require_name(Args& a, bool file, const char* what);
  int name_list(Args& a, bool file, const char* what);  // returns how many
  int expression_list(Args& a);                         // returns how many
  const std::string* procedure_for(const std::string& name);
  void runtime_failure(const std::string& message);
  void report(const Node& n, size_t pos, const std::string& message, bool warning);
  template <typename F>
  void guarded(const Node& n, F&& body);
  void comment(int line, const std::string& text);
  void block(const std::vector<Node>& nodes);
  void node(const Node& n);
  void condition(const Node& n);
  void if_statement(const Node& n);
  void while_statement(const Node& n);
  void case_statement(const Node& n);
  void text_statement(const Node& n);
  void compile_file(const SourceFile& file);

  // command_table.cpp: a command line by its row.
  void command(const Node& n);

  // records.cpp: scopes and record loops.
  void scope_entry(const Scope& s, const std::string& end, int next_operand);
  bool scope_clause(Args& a, Scope& s);
  Scope clauses(Args& a, const std::function<bool(Args&)>& own);
  // The loop over the scope's records around BODY, which is given the label
  // that goes on with the next record.
  void record_loop(Scope s, Scope::Kind fallback,
                   const std::function<void(const std::string&)>& body);
  void record_command(Args& a, Opcode opcode, int operand);

  // The commands' own functions, one per command (or pair of commands).
  // commands.cpp
  void question_command(const Node& n, Args& a);         // ?
  void double_question_command(const Node& n, Args& a);  // ??
  void store_command(const Node& n, Args& a);
  void do_command(const Node& n, Args& a);
  void quit_command(const Node& n, Args& a);
  void loop_command(const Node& n, Args& a);
  void exit_command(const Node& n, Args& a);
  void remark_command(const Node& n, Args& a);
  void clear_command(const Node& n, Args& a);
  void set_command(const Node& n, Args& a);
  void release_command(const Node& n, Args& a);
  void wait_command(const Node& n, Args& a);
  void save_command(const Node& n, Args& a);
  void restore_command(const Node& n, Args& a);
  void macro_line(const Node& n, Args& a);
  void unknown_command(const Node& n, Args& a);
  void print_list(Args& a);
  void set_text_to(Args& a, int set_operand, int clear_operand);
  void set_format(Args& a);
  // records.cpp
  void replace_command(const Node& n, Args& a);
  void delete_command(const Node& n, Args& a);
  void list_command(const Node& n, Args& a);
  void display_command(const Node& n, Args& a);
  void count_command(const Node& n, Args& a);
  void sum_command(const Node& n, Args& a);
  void locate_command(const Node& n, Args& a);
  void continue_command(const Node& n, Args& a);
  void list_or_display(Args& a, bool list);
  // data_commands.cpp
  void use_command(const Node& n, Args& a);
  void select_command(const Node& n, Args& a);
  void go_command(const Node& n, Args& a);
  void skip_command(const Node& n, Args& a);
  void append_command(const Node& n, Args& a);
  void find_command(const Node& n, Args& a);
  void index_command(const Node& n, Args& a);
  void copy_command(const Node& n, Args& a);
  void sort_command(const Node& n, Args& a);
  void total_command(const Node& n, Args& a);
  void update_command(const Node& n, Args& a);
  void join_command(const Node& n, Args& a);
  void insert_command(const Node& n, Args& a);
  void create_command(const Node& n, Args& a);
  // interactive.cpp: the full-screen commands (instruction INTERACT)
  void interact(int command, int count = 0);
  void browse_command(const Node& n, Args& a);
  void edit_command(const Node& n, Args& a);
  void change_command(const Node& n, Args& a);
  void modify_command(const Node& n, Args& a);
  void rename_command(const Node& n, Args& a);
  void poke_command(const Node& n, Args& a);
  void call_command(const Node& n, Args& a);
  void reset_command(const Node& n, Args& a);
  void at_command(const Node& n, Args& a);
  void read_command(const Node& n, Args& a);
  void key_text(Args& a);
  void coordinate(Args& a, int which);
  // report_form.cpp
  void report_command(const Node& n, Args& a);
  void report_dialogue(Args& a);
  void form_expression(const std::string& form, int line, const std::string& text);
};
