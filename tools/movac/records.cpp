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
#include "expr.h"
#include "values/operator_codes.h"

// The entry of a record loop: GO TOP for ALL, else the end unless a current
// record exists; NEXT n then starts its count (with an exit slot when
// next_operand is 1).
void Generator::scope_entry(const Scope& s, const std::string& end, int next_operand) {
  if (s.kind == Scope::all) {
    em.jump(opcode_LOOPTOP, end);
    return;
  }
  em.jump(opcode_JEMPTY, end);
  em.op(opcode_EOF, 0);
  em.op(opcode_FUNC, function_not);
  em.jump(opcode_JF, end);
  if (s.kind == Scope::next) {
    em.put(s.count);
    em.op(opcode_NEXT, next_operand);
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
    s.count = expression_code(a);
    return true;
  }
  if (a.peek("FOR") || a.peek("WHILE")) {
    bool is_for = a.word("FOR");
    if (!is_for) a.word("WHILE");
    if ((is_for ? s.has_for : s.has_while)) fail(at, "condition given twice");
    (is_for ? s.for_code : s.while_code) = expression_code(a);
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
      em.put(s.count);
      em.op(opcode_GOTO, 0);
    }
    if (s.has_while) {
      em.put(s.while_code);
      em.jump(opcode_JF, end);
    }
    if (s.has_for) {
      em.put(s.for_code);
      em.jump(opcode_JF, end);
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
    em.put(s.while_code);
    em.jump(opcode_JF, end);
  }
  if (s.has_for) {
    em.put(s.for_code);
    em.jump(opcode_JF, step);
  }
  body(step);
  em.place(step);
  if (s.kind == Scope::next) em.jump(opcode_NEXTSTEP, end);
  em.jump(opcode_LOOPSKIP, end);
  em.jump(opcode_JMP, top);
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

// The record commands of one opcode (RECALL; DELETE without FILE): a record
// loop, by default over the current record alone.
void Generator::record_command(Args& a, Opcode opcode, int operand) {
  Scope s = clauses(a, nullptr);
  record_loop(s, Scope::current, [&](const std::string&) { em.op(opcode, operand); });
}

// DELETE [scope], DELETE FILE file
void Generator::delete_command(const Node&, Args& a) {
  if (a.word("FILE")) {
    require_name(a, true, "file name");
    expect_end(a);
    em.op(opcode_DELFILE, 0);
    return;
  }
  record_command(a, opcode_DELETE, 0);
}

// REPLACE [scope] field WITH value [, field WITH value ...]
void Generator::replace_command(const Node&, Args& a) {
  std::vector<Code> pairs;
  Scope s;
  while (!a.end()) {
    if (scope_clause(a, s)) continue;
    if (!pairs.empty() && !a.ch(',')) fail(a.p, "unexpected " + a.t.substr(a.p));
    size_t mark = em.mark();
    require_name(a, false, "field name");
    expect_word(a, "WITH");
    expression(a);
    em.op(opcode_REPLACE, 0);
    pairs.push_back(em.take(mark));
  }
  if (pairs.empty()) fail(a.p, "field WITH value expected");
  record_loop(s, Scope::current, [&](const std::string& skip) {
    em.jump(opcode_REPLSTART, skip);
    for (const Code& pair : pairs) em.put(pair);
    em.op(opcode_REPLEND, 0);
  });
}

void Generator::list_command(const Node&, Args& a) {
  list_or_display(a, true);
}

void Generator::display_command(const Node&, Args& a) {
  list_or_display(a, false);
}

// LIST / DISPLAY [scope] [FIELDS] [expressions] [FOR/WHILE] [OFF], and
// their STRUCTURE, MEMORY and FILES forms.
void Generator::list_or_display(Args& a, bool list) {
  if (a.word("STRUCTURE")) {
    expect_end(a);
    em.op(opcode_DISPSTRU, 0);
    return;
  }
  if (a.word("MEMORY")) {
    expect_end(a);
    em.op(opcode_DISPMEM, 0);
    return;
  }
  if (a.word("FILES")) {
    // ON drive and LIKE skeleton in either order; the drive goes first.
    int bits = 0;
    Code drive, skeleton;
    while (!a.end()) {
      size_t mark = em.mark();
      if (a.word("ON")) {
        require_name(a, true, "drive");
        drive = em.take(mark);
        bits |= 1;
      } else if (a.word("LIKE")) {
        require_name(a, true, "skeleton");
        skeleton = em.take(mark);
        bits |= 2;
      } else {
        fail(a.p, "ON or LIKE expected");
      }
    }
    em.put(drive);
    em.put(skeleton);
    em.op(opcode_LISTFILES, bits);
    return;
  }
  if (a.peek("STATUS")) fail(a.p, "DISPLAY STATUS needs the interactive system");
  bool off = false;
  std::vector<Code> values;
  Scope s = clauses(a, [&](Args& b) {
    if (b.word("OFF")) return off = true;
    if (b.word("FIELDS") || b.ch(',') || values.empty()) {
      values.push_back(expression_code(b));
      return true;
    }
    return false;
  });
  // No listing pauses by itself, DISPLAY of many records included: the
  // record line's operand is not read.
  record_loop(s, list ? Scope::all : Scope::current, [&](const std::string&) {
    if (off)
      em.op(opcode_OUTCH, 13);
    else
      em.op(opcode_LISTREC, 0);
    if (values.empty()) em.op(opcode_LISTFIELDS, 0);
    for (const Code& value : values) {
      em.put(value);
      em.op(opcode_PRINT, 0);
    }
  });
}

// COUNT [scope] [FOR/WHILE] [TO variable]
void Generator::count_command(const Node&, Args& a) {
  Code names;
  int count_names = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (!b.word("TO")) return false;
    size_t mark = em.mark();
    count_names += name_list(b, false, "variable name");
    names = em.take(mark);
    return true;
  });
  record_loop(s, Scope::all, [&](const std::string&) { em.op(opcode_COUNT, 0); });
  em.put(names);
  em.op(opcode_COUNTEND, count_names);
}

// SUM expressions [scope] [FOR/WHILE] [TO variables]: at most five sums,
// the number of the run-time's accumulators.
void Generator::sum_command(const Node&, Args& a) {
  size_t start = a.p;
  std::vector<Code> values;
  Code names;
  int count_names = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (b.word("TO")) {
      size_t mark = em.mark();
      count_names += name_list(b, false, "variable name");
      names = em.take(mark);
      return true;
    }
    if (values.empty() || b.ch(',')) {
      values.push_back(expression_code(b));
      return true;
    }
    return false;
  });
  if (values.empty()) fail(a.p, "SUM needs the expressions to add");
  if (values.size() > 5) fail(start, "SUM adds at most five expressions");
  if (count_names && count_names != static_cast<int>(values.size()))
    fail(start, "SUM needs one variable per expression");
  em.op(opcode_SUMSTART, 0);
  record_loop(s, Scope::all, [&](const std::string&) {
    for (const Code& value : values) em.put(value);
    em.op(opcode_SUMREC, static_cast<long>(values.size()));
  });
  em.put(names);
  em.op(opcode_SUMEND, count_names ? 8 + count_names : static_cast<long>(values.size()));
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
void Generator::locate_command(const Node&, Args& a) {
  Scope s = clauses(a, nullptr);
  if (!s.has_for) fail(a.p, "LOCATE needs FOR and a condition");
  if (s.kind == Scope::none) s.kind = s.has_while ? Scope::rest : Scope::all;
  std::string after = em.new_label(), resume = em.new_label(), end = em.new_label(),
              test = em.new_label();
  em.jump(opcode_SLOT0, after);
  em.jump(opcode_SLOT1, resume);
  if (s.kind == Scope::record) {
    em.put(s.count);
    em.op(opcode_GOTO, 0);
    em.put(s.for_code);
    em.jump(opcode_JF, end);
    em.op(opcode_JSLOT, 0);
    em.place(resume);
    em.place(end);
    em.op(opcode_JSLOT, 0);
    em.place(after);
    return;
  }
  scope_entry(s, end, 1);
  em.place(test);
  if (s.has_while) {
    em.put(s.while_code);
    em.jump(opcode_JF, end);
  }
  em.put(s.for_code);
  em.jump(opcode_JF, resume);
  em.op(opcode_JSLOT, 0);
  em.place(resume);
  if (s.kind == Scope::next) em.op(opcode_NEXTSLOT, 0);
  em.jump(opcode_LOOPSKIP, end);
  em.jump(opcode_JMP, test);
  em.place(end);
  em.op(opcode_JSLOT, 0);
  em.place(after);
}

void Generator::continue_command(const Node&, Args& a) {
  expect_end(a);
  std::string after = em.new_label();
  em.jump(opcode_SLOT0, after);
  em.op(opcode_JSLOT, 1);
  em.place(after);
}
