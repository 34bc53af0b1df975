// Commands that visit records: the scope clauses (ALL, NEXT n, RECORD n,
// REST, WHILE, FOR) and the loop built from them around a command's
// per-record code.
//
//   ALL            LOOPTOP end                  (GO TOP; end when empty)
//   REST           JEMPTY end; EOF; FUNC 0; JF end
//   NEXT n         as REST, then n; NEXT 0
//   RECORD n       n; GOTO                      (one record, no loop)
//   top:           [WHILE cond; JF end]
//                  [FOR cond; JF step]
//                  per-record code
//   step:          [NEXTSTEP end]               (NEXT only)
//                  LOOPSKIP end                 (SKIP 1 with LINKAGE)
//                  JMP top
//   end:
#include "codegen.h"
#include "codes.h"
#include "expr.h"

// The entry of a record loop: GO TOP for ALL, else the end unless a current
// record exists; NEXT n then starts its count (with an exit slot when
// next_operand is 1).
void Generator::scope_entry(const Scope& s, const std::string& end, int next_operand) {
  if (s.kind == Scope::all) {
    em.jump(opc_loop_top, end);
    return;
  }
  em.jump(opc_jump_if_empty, end);
  em.op(opc_eof, 0);
  em.op(opc_function, fn_not);
  em.jump(opc_jump_if_false, end);
  if (s.kind == Scope::next) {
    paste(s.count, s.count_n);
    em.op(opc_next, next_operand);
  }
}

bool Generator::scope_clause(Args& a, Scope& s) {
  size_t at = a.p;
  auto kind = [&](Scope::Kind k) {
    if (s.kind != Scope::none) fail(at, "more than one scope");
    s.kind = k;
  };
  if (a.word("ALL")) {
    kind(Scope::all);
    return true;
  }
  if (a.word("REST")) {
    kind(Scope::rest);
    return true;
  }
  if (a.peek("NEXT") || a.peek("RECORD")) {
    bool next = a.word("NEXT");
    if (!next) a.word("RECORD");
    kind(next ? Scope::next : Scope::record);
    size_t mark = em.out.size(), count = em.instructions;
    expression(a);
    s.count = cut(mark, count);
    s.count_n = count;
    return true;
  }
  if (a.peek("FOR") || a.peek("WHILE")) {
    bool is_for = a.word("FOR");
    if (!is_for) a.word("WHILE");
    if ((is_for ? s.has_for : s.has_while)) fail(at, "condition given twice");
    size_t mark = em.out.size(), count = em.instructions;
    expression(a);
    (is_for ? s.for_code : s.while_code) = cut(mark, count);
    (is_for ? s.for_n : s.while_n) = count;
    (is_for ? s.has_for : s.has_while) = true;
    return true;
  }
  return false;
}

void Generator::record_loop(Scope s, Scope::Kind fallback,
                            const std::function<void(const std::string&)>& body) {
  if (s.kind == Scope::none) s.kind = s.has_for ? Scope::all : s.has_while ? Scope::rest : fallback;
  std::string end = em.new_label(), step = em.new_label();
  if (s.kind == Scope::current || s.kind == Scope::record) {
    if (s.kind == Scope::record) {
      paste(s.count, s.count_n);
      em.op(opc_goto, 0);
    }
    if (s.has_while) {
      paste(s.while_code, s.while_n);
      em.jump(opc_jump_if_false, end);
    }
    if (s.has_for) {
      paste(s.for_code, s.for_n);
      em.jump(opc_jump_if_false, end);
    }
    body(end);
    em.place(step);
    em.place(end);
    return;
  }
  scope_entry(s, end, 0);
  std::string top = em.new_label();
  em.place(top);
  if (s.has_while) {
    paste(s.while_code, s.while_n);
    em.jump(opc_jump_if_false, end);
  }
  if (s.has_for) {
    paste(s.for_code, s.for_n);
    em.jump(opc_jump_if_false, step);
  }
  body(step);
  em.place(step);
  if (s.kind == Scope::next) em.jump(opc_next_step, end);
  em.jump(opc_loop_skip, end);
  em.jump(opc_jump, top);
  em.place(end);
}

// Reads the scope clauses and the command's own clauses in any order.
Scope Generator::clauses(Args& a, const std::function<bool(Args&)>& own) {
  Scope s;
  while (!a.end()) {
    if (scope_clause(a, s)) continue;
    if (own && own(a)) continue;
    fail(a.p, "unexpected " + a.t.substr(a.p));
  }
  return s;
}

// REPLACE [scope] field WITH value [, field WITH value ...]
void Generator::replace_command(Args& a) {
  struct Pair {
    std::string code;
    size_t n;
  };
  std::vector<Pair> pairs;
  Scope s;
  while (!a.end()) {
    if (scope_clause(a, s)) continue;
    if (!pairs.empty() && !a.ch(',')) fail(a.p, "unexpected " + a.t.substr(a.p));
    size_t mark = em.out.size(), count = em.instructions;
    require_name(a, false, "field name");
    if (!a.word("WITH")) fail(a.p, "WITH expected");
    expression(a);
    em.op(opc_replace, 0);
    Pair p;
    p.code = cut(mark, count);
    p.n = count;
    pairs.push_back(p);
  }
  if (pairs.empty()) fail(a.p, "field WITH value expected");
  record_loop(s, Scope::current, [&](const std::string& skip) {
    em.jump(opc_replace_start, skip);
    for (const Pair& p : pairs) paste(p.code, p.n);
    em.op(opc_replace_end, 0);
  });
}

// LIST / DISPLAY [scope] [FIELDS] [expressions] [FOR/WHILE] [OFF], and
// their STRUCTURE, MEMORY and FILES forms.
void Generator::list_command(Args& a, bool list) {
  if (a.word("STRUCTURE")) {
    expect_end(a);
    em.op(opc_display_structure, 0);
    return;
  }
  if (a.word("MEMORY")) {
    expect_end(a);
    em.op(opc_display_memory, 0);
    return;
  }
  if (a.word("FILES")) {
    int bits = 0;
    size_t mark = em.out.size(), count = em.instructions;
    std::string drive, skeleton;
    size_t drive_n = 0, skeleton_n = 0;
    while (!a.end()) {
      if (a.word("ON")) {
        require_name(a, true, "drive");
        drive = cut(mark, count);
        drive_n = count;
        bits |= 1;
      } else if (a.word("LIKE")) {
        require_name(a, true, "skeleton");
        skeleton = cut(mark, count);
        skeleton_n = count;
        bits |= 2;
      } else {
        fail(a.p, "ON or LIKE expected");
      }
      mark = em.out.size();
      count = em.instructions;
    }
    paste(drive, drive_n);
    paste(skeleton, skeleton_n);
    em.op(opc_list_files, bits);
    return;
  }
  if (a.peek("STATUS")) fail(a.p, "DISPLAY STATUS needs the interactive system");
  bool off = false;
  std::vector<std::pair<std::string, size_t>> values;
  Scope s = clauses(a, [&](Args& b) {
    if (b.word("OFF")) return off = true;
    if (b.word("FIELDS") || b.ch(',') || values.empty()) {
      size_t mark = em.out.size(), count = em.instructions;
      expression(b);
      std::string code = cut(mark, count);
      values.emplace_back(code, count);
      return true;
    }
    return false;
  });
  // No listing pauses by itself, DISPLAY of many records included: the
  // record line's operand is not read.
  record_loop(s, list ? Scope::all : Scope::current, [&](const std::string&) {
    if (off)
      em.op(opc_output_char, 13);
    else
      em.op(opc_list_record, 0);
    if (values.empty()) em.op(opc_list_fields, 0);
    for (const auto& [code, n] : values) {
      paste(code, n);
      em.op(opc_print, 0);
    }
  });
}

// COUNT [scope] [FOR/WHILE] [TO variable]
void Generator::count_command(Args& a) {
  std::string names;
  size_t names_n = 0;
  int count_names = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (!b.word("TO")) return false;
    size_t mark = em.out.size(), count = em.instructions;
    do {
      require_name(b, false, "variable name");
      ++count_names;
    } while (b.ch(','));
    names = cut(mark, count);
    names_n = count;
    return true;
  });
  record_loop(s, Scope::all, [&](const std::string&) { em.op(opc_count_one, 0); });
  paste(names, names_n);
  em.op(opc_count_end, count_names);
}

// SUM expressions [scope] [FOR/WHILE] [TO variables]: at most five sums,
// the number of the run-time's accumulators.
void Generator::sum_command(Args& a) {
  size_t start = a.p;
  std::vector<std::pair<std::string, size_t>> values;
  std::string names;
  size_t names_n = 0;
  int count_names = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (b.word("TO")) {
      size_t mark = em.out.size(), count = em.instructions;
      do {
        require_name(b, false, "variable name");
        ++count_names;
      } while (b.ch(','));
      names = cut(mark, count);
      names_n = count;
      return true;
    }
    if (values.empty() || b.ch(',')) {
      size_t mark = em.out.size(), count = em.instructions;
      expression(b);
      std::string code = cut(mark, count);
      values.emplace_back(code, count);
      return true;
    }
    return false;
  });
  if (values.empty()) fail(a.p, "SUM needs the expressions to add");
  if (values.size() > 5) fail(start, "SUM adds at most five expressions");
  if (count_names && count_names != static_cast<int>(values.size()))
    fail(start, "SUM needs one variable per expression");
  em.op(opc_sum_start, 0);
  record_loop(s, Scope::all, [&](const std::string&) {
    for (const auto& [code, n] : values) paste(code, n);
    em.op(opc_sum_record, static_cast<long>(values.size()));
  });
  paste(names, names_n);
  em.op(opc_sum_end, count_names ? 8 + count_names : static_cast<long>(values.size()));
}

// LOCATE [scope] FOR condition, and CONTINUE. CONTINUE must resume the
// search of whichever LOCATE ran last, wherever it lies: LOCATE records its
// resumption point in exit slot 1, and every search leaves through exit slot
// 0, which LOCATE and CONTINUE each point just past themselves.
//
//   LOCATE:   SLOT0 after; SLOT1 resume; scope start
//   test:     [WHILE cond; JF end]; FOR cond; JF resume; JSLOT 0
//   resume:   [NEXTSLOT 0]; LOOPSKIP end; JMP test
//   end:      JSLOT 0
//   after:
//   CONTINUE: SLOT0 after; JSLOT 1
//   after:
void Generator::locate_command(Args& a) {
  Scope s = clauses(a, nullptr);
  if (!s.has_for) fail(a.p, "LOCATE needs FOR and a condition");
  if (s.kind == Scope::none) s.kind = s.has_while ? Scope::rest : Scope::all;
  std::string after = em.new_label(), resume = em.new_label(), end = em.new_label(),
              test = em.new_label();
  em.jump(opc_slot0, after);
  em.jump(opc_slot1, resume);
  if (s.kind == Scope::record) {
    paste(s.count, s.count_n);
    em.op(opc_goto, 0);
    paste(s.for_code, s.for_n);
    em.jump(opc_jump_if_false, end);
    em.op(opc_jump_slot, 0);
    em.place(resume);
    em.place(end);
    em.op(opc_jump_slot, 0);
    em.place(after);
    return;
  }
  scope_entry(s, end, 1);
  em.place(test);
  if (s.has_while) {
    paste(s.while_code, s.while_n);
    em.jump(opc_jump_if_false, end);
  }
  paste(s.for_code, s.for_n);
  em.jump(opc_jump_if_false, resume);
  em.op(opc_jump_slot, 0);
  em.place(resume);
  if (s.kind == Scope::next) em.op(opc_next_slot, 0);
  em.jump(opc_loop_skip, end);
  em.jump(opc_jump, test);
  em.place(end);
  em.op(opc_jump_slot, 0);
  em.place(after);
}

void Generator::continue_command(Args& a) {
  expect_end(a);
  std::string after = em.new_label();
  em.jump(opc_slot0, after);
  em.op(opc_jump_slot, 1);
  em.place(after);
}
