// The code generator's state, shared by the structure (codegen.cpp) and the
// commands (commands.cpp).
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
  std::string count;  // code of the NEXT / RECORD count
  size_t count_n = 0;
  bool has_for = false, has_while = false;
  std::string for_code, while_code;
  size_t for_n = 0, while_n = 0;
};

struct Loop {
  std::string top, end;
};

struct Generator {
  CompileOptions options;
  CompileOutput out;
  Emitter em;
  std::string dir;                              // the main program's directory
  std::string file_name;                        // the file being compiled
  std::map<std::string, Procedure> procedures;  // by upper-case file name
  std::vector<std::string> queue;               // files to compile, in order
  std::vector<Loop> loops;
  std::vector<std::string> dispatch_sites;  // DO &name, resolved at the end

  [[noreturn]] void fail(size_t pos, const std::string& message);
  void expect_end(Args& a);
  void expression(Args& a);
  bool name_operand(Args& a, bool file);
  void require_name(Args& a, bool file, const char* what);
  const std::string* procedure_for(const std::string& name);
  void runtime_failure(const std::string& message);
  void report(int line, size_t pos, const std::string& message, bool warning);
  template <typename F>
  void guarded(const Node& n, F&& body);
  void comment(int line, const std::string& text);
  void block(const std::vector<Node>& nodes);
  void node(const Node& n);
  void compile_file(const SourceFile& file, bool main);
  void finish();
  // Takes the code emitted since MARK out (COUNT becomes its instruction
  // count), to be put back later with paste: for commands whose operands go
  // on the stack in another order than they are written.
  std::string cut(size_t mark, size_t& count);
  void paste(const std::string& code, size_t count);

  // records.cpp
  void scope_entry(const Scope& s, const std::string& end, int next_operand);
  bool scope_clause(Args& a, Scope& s);
  Scope clauses(Args& a, const std::function<bool(Args&)>& own);
  // The loop over the scope's records around BODY, which is given the label
  // that goes on with the next record.
  void record_loop(Scope s, Scope::Kind fallback,
                   const std::function<void(const std::string&)>& body);
  void replace_command(Args& a);
  void list_command(Args& a, bool list);
  void count_command(Args& a);
  void sum_command(Args& a);
  void locate_command(Args& a);
  void continue_command(Args& a);

  // report_form.cpp
  void report_command(const Node& n, Args& a);
  void form_expression(const std::string& form, int line, const std::string& text);

  // data_commands.cpp
  void key_text(Args& a);
  int name_list(Args& a, bool file, const char* what);
  void use_command(Args& a);
  void go_command(Args& a);
  void copy_command(Args& a);
  void append_command(Args& a);
  void join_command(Args& a);
  void total_command(Args& a);
  void update_command(Args& a);
  void at_command(Args& a);
  void coordinate(Args& a, int which);
  void data_command(const Node& n, Args& a);

  // commands.cpp
  void command(const Node& n);
  void do_command(const Node& n, Args& a);
  void set_text_to(Args& a, int set_operand, int clear_operand);
  void set_command(Args& a);
  void print_list(Args& a);
  void store(Args& a);
};
