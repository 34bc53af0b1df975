// The own functions of the data file, index, bulk, screen and machine
// commands. docs/compiler.md lists each with the code it becomes.
#include "codegen.h"
#include "core/interact_operands.h"
#include "expr.h"

// The text of an expression (an index or sort key, which the run time
// compiles itself), pushed as written; the expression is checked here.
void Generator::key_text(Args& a) {
  a.skip();
  size_t start = a.p;
  expression_code(a);
  size_t stop = a.p;
  while (stop > start && (a.t[stop - 1] == ' ' || a.t[stop - 1] == '\t')) --stop;
  if (has_macro(a.t, start, stop))
    emit_macro_text(a.t, start, stop, em);
  else
    em.text(a.t.substr(start, stop - start));
}

// USE, USE file [INDEX i1, i2]
void Generator::use_command(const Node&, Args& a) {
  if (a.end()) {
    em.op(opcode_USE, 0);
    return;
  }
  require_name(a, true, "file name");
  int indexes = 0;
  if (a.word("INDEX")) indexes = name_list(a, true, "index file name");
  expect_end(a);
  if (indexes > 7) fail(a.p, "USE takes at most seven index files");
  em.op(opcode_USE, 1 + indexes);
}

// SELECT PRIMARY / SECONDARY
void Generator::select_command(const Node&, Args& a) {
  if (a.word("PRIMARY"))
    em.op(opcode_SELECT, 0);
  else if (a.word("SECONDARY"))
    em.op(opcode_SELECT, 1);
  else
    fail(a.p, "PRIMARY or SECONDARY expected");
  expect_end(a);
}

// GO / GOTO TOP, BOTTOM, [RECORD] n
void Generator::go_command(const Node&, Args& a) {
  if (a.word("TOP")) {
    expect_end(a);
    // The loop's GO TOP, jumping to the next instruction either way.
    std::string next = em.new_label();
    em.jump(opcode_LOOPTOP, next);
    em.place(next);
    return;
  }
  if (a.word("BOTTOM")) {
    expect_end(a);
    em.op(opcode_GOBOTTOM, 0);
    return;
  }
  a.word("RECORD");
  expression(a);
  expect_end(a);
  em.op(opcode_GOTO, 0);
}

// SKIP, SKIP n
void Generator::skip_command(const Node&, Args& a) {
  if (a.end()) {
    em.op(opcode_SKIP, 1);
    return;
  }
  expression(a);
  expect_end(a);
  em.op(opcode_SKIP, 0);
}

// COPY TO file [scope] [FIELDS list] [SDF / DELIMITED [WITH c]],
// COPY STRUCTURE TO file [FIELDS list], COPY TO file STRUCTURE EXTENDED
void Generator::copy_command(const Node&, Args& a) {
  if (a.word("STRUCTURE")) {
    expect_word(a, "TO");
    require_name(a, true, "file name");
    int fields = 0;
    if (a.word("FIELDS")) fields = name_list(a, false, "field name");
    expect_end(a);
    em.op(opcode_COPYSTRU, fields);
    return;
  }
  expect_word(a, "TO");
  size_t mark = em.mark();
  require_name(a, true, "file name");
  Code file = em.take(mark);
  if (a.word("STRUCTURE")) {
    expect_word(a, "EXTENDED");
    expect_end(a);
    em.put(file);
    em.op(opcode_COPYSTRX, 0);
    return;
  }
  // The file, the field names and the delimiter go in that order, whatever
  // the order of the clauses.
  int format = 0, fields = 0;
  Code names, delimiter;
  Scope s = clauses(a, [&](Args& b) {
    size_t m = em.mark();
    if (b.word("FIELDS")) {
      fields = name_list(b, false, "field name");
      names = em.take(m);
      return true;
    }
    if (b.word("SDF")) return format = 1, true;
    if (b.word("DELIMITED")) {
      format = 2;
      if (b.word("WITH")) {
        b.skip();
        if (b.p >= b.t.size()) fail(b.p, "delimiter expected");
        em.text(std::string(1, b.t[b.p++]));
      } else {
        em.text(",");
      }
      delimiter = em.take(m);
      return true;
    }
    return false;
  });
  em.put(file);
  em.put(names);
  em.put(delimiter);
  em.op(opcode_COPYSET, format << 6 | fields);
  record_loop(s, Scope::all, [&](const std::string&) { em.op(opcode_COPYREC, 0); });
  em.op(opcode_SCRATCH, 0);
}

// APPEND alone enters records on the screen (INTERACT); APPEND BLANK, and
// APPEND FROM file [FOR condition] [SDF | DELIMITED]:
//   file; APPFROM form
//   top:  JSCREOF end; [FOR cond; JF next]; APPFROMREC
//   next: SKIPSTEP 0; JMP top
//   end:  APPFROMEND
void Generator::append_command(const Node&, Args& a) {
  if (a.word("BLANK")) {
    expect_end(a);
    em.op(opcode_APPBLANK, 0);
    return;
  }
  if (a.end()) {
    interact(interact_append);
    return;
  }
  if (!a.word("FROM")) fail(a.p, "BLANK or FROM expected");
  require_name(a, true, "file name");
  int format = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (b.word("SDF")) return format = 1, true;
    if (b.word("DELIMITED")) {
      format = 2;
      if (b.word("WITH")) {
        b.skip();
        if (b.p < b.t.size()) ++b.p;
      }
      return true;
    }
    return false;
  });
  if (s.kind != Scope::none || s.has_while) fail(a.p, "APPEND FROM takes only a FOR condition");
  std::string top = em.new_label(), next = em.new_label(), end = em.new_label();
  em.op(opcode_APPFROM, format);
  em.place(top);
  em.jump(opcode_JSCREOF, end);
  if (s.has_for) {
    em.put(s.for_code);
    em.jump(opcode_JF, next);
  }
  em.op(opcode_APPFROMREC, 0);
  em.place(next);
  em.op(opcode_SKIPSTEP, 0);
  em.jump(opcode_JMP, top);
  em.place(end);
  em.op(opcode_APPFROMEND, 0);
}

// FIND key: the rest of the line as text, macros joined at run time.
void Generator::find_command(const Node&, Args& a) {
  a.skip();
  size_t from = a.p;
  std::string key = a.rest();
  if (key.empty()) fail(from, "FIND needs a key");
  emit_macro_text(a.t, from, from + key.size(), em);
  em.op(opcode_FIND, 0);
}

// INDEX ON key TO file
void Generator::index_command(const Node&, Args& a) {
  expect_word(a, "ON");
  key_text(a);
  expect_word(a, "TO");
  require_name(a, true, "index file name");
  expect_end(a);
  em.op(opcode_INDEXON, 0);
}

// SORT ON key TO file [ASCENDING / DESCENDING]
void Generator::sort_command(const Node&, Args& a) {
  expect_word(a, "ON");
  key_text(a);
  expect_word(a, "TO");
  require_name(a, true, "file name");
  bool descending = a.word("DESCENDING");
  if (!descending) a.word("ASCENDING");
  expect_end(a);
  em.op(opcode_SORT, descending ? 1 : 0);
}

// JOIN WITH area TO file FOR condition [FIELDS list]: every PRIMARY record
// with every SECONDARY record.
//   file; names; JOINSET n; JEMPTY end; JOTHEREMPTY end
//   top:   [FOR cond; JF next]; JOINREC
//   next:  SKIPSTEP 2 (other area; over the JMP at its end); JMP top
//          TOPSEC; LOOPSKIP end; JMP top
//   end:   SCRATCH 2
void Generator::join_command(const Node&, Args& a) {
  expect_word(a, "WITH");
  if (!a.word("PRIMARY") && !a.word("SECONDARY")) {
    // Another name of the other area: read and not kept.
    size_t mark = em.mark();
    require_name(a, true, "work area");
    em.drop(mark);
  }
  expect_word(a, "TO");
  require_name(a, true, "file name");
  int fields = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (!b.word("FIELDS")) return false;
    fields = name_list(b, false, "field name");
    return true;
  });
  if (s.kind != Scope::none || s.has_while) fail(a.p, "JOIN takes only a FOR condition");
  std::string top = em.new_label(), next = em.new_label(), end = em.new_label();
  em.op(opcode_JOINSET, fields);
  em.jump(opcode_JEMPTY, end);
  em.jump(opcode_JOTHEREMPTY, end);
  em.place(top);
  if (s.has_for) {
    em.put(s.for_code);
    em.jump(opcode_JF, next);
  }
  em.op(opcode_JOINREC, 0);
  em.place(next);
  em.op(opcode_SKIPSTEP, 2);
  em.jump(opcode_JMP, top);
  em.op(opcode_TOPSEC, 0);
  em.jump(opcode_LOOPSKIP, end);
  em.jump(opcode_JMP, top);
  em.place(end);
  em.op(opcode_SCRATCH, 2);
}

// TOTAL ON key TO file [FIELDS list] [scope] [FOR/WHILE]: the file goes
// before the key.
void Generator::total_command(const Node&, Args& a) {
  expect_word(a, "ON");
  size_t mark = em.mark();
  key_text(a);
  Code key = em.take(mark);
  expect_word(a, "TO");
  require_name(a, true, "file name");
  em.put(key);
  int fields = 0;
  Code names;
  Scope s = clauses(a, [&](Args& b) {
    if (!b.word("FIELDS")) return false;
    size_t m = em.mark();
    fields = name_list(b, false, "field name");
    names = em.take(m);
    return true;
  });
  em.put(names);
  em.op(opcode_TOTALSET, fields);
  record_loop(s, Scope::all, [&](const std::string&) { em.op(opcode_TOTALREC, 0); });
  em.op(opcode_SCRATCH, 2);
}

// UPDATE FROM file ON key [ADD fields] [REPLACE field [WITH field], ...]
// [RANDOM]: the ADD names go before the REPLACE pairs.
void Generator::update_command(const Node&, Args& a) {
  expect_word(a, "FROM");
  require_name(a, true, "file name");
  expect_word(a, "ON");
  key_text(a);
  int adds = 0, pairs = 0;
  bool random = false;
  Code add_code, pair_code;
  while (!a.end()) {
    size_t mark = em.mark();
    if (a.word("RANDOM")) {
      random = true;
    } else if (a.word("ADD")) {
      adds += name_list(a, false, "field name");
      for (Instruction& in : em.take(mark)) add_code.push_back(std::move(in));
    } else if (a.word("REPLACE")) {
      do {
        a.skip();
        size_t at = a.p;
        require_name(a, false, "field name");
        if (a.word("WITH")) {
          require_name(a, false, "field name");
        } else {
          // The source field has the target's name.
          Args again(a.t, at);
          require_name(again, false, "field name");
        }
        ++pairs;
      } while (a.ch(','));
      for (Instruction& in : em.take(mark)) pair_code.push_back(std::move(in));
    } else {
      fail(a.p, "ADD, REPLACE or RANDOM expected");
    }
  }
  if (adds > 63 || pairs > 63) fail(a.p, "too many fields");
  em.put(add_code);
  em.put(pair_code);
  em.op(opcode_UPDATE, pairs | adds << 6 | (random ? 1 << 12 : 0));
}

// INSERT [BLANK] [BEFORE]; without BLANK the record is entered on the
// screen (INTERACT).
void Generator::insert_command(const Node&, Args& a) {
  bool before = false, blank = false;
  while (!a.end()) {
    if (a.word("BEFORE"))
      before = true;
    else if (a.word("BLANK"))
      blank = true;
    else
      fail(a.p, "BLANK or BEFORE expected");
  }
  if (blank)
    em.op(opcode_INSERT, before ? 1 : 0);
  else
    interact(before ? interact_insert_before : interact_insert_after);
}

// CREATE [file]: the structure dialogue (INTERACT); CREATE file FROM file.
void Generator::create_command(const Node&, Args& a) {
  if (a.end()) {
    interact(interact_create_ask);
    return;
  }
  require_name(a, true, "file name");
  if (a.end()) {
    interact(interact_create);
    return;
  }
  if (!a.word("FROM")) fail(a.p, "FROM expected");
  require_name(a, true, "file name");
  expect_end(a);
  em.op(opcode_CREATEFROM, 0);
}

// RENAME file TO file
void Generator::rename_command(const Node&, Args& a) {
  require_name(a, true, "file name");
  expect_word(a, "TO");
  require_name(a, true, "file name");
  expect_end(a);
  em.op(opcode_RENAME, 0);
}

// POKE address, v1, v2 ...
void Generator::poke_command(const Node& n, Args& a) {
  int count = expression_list(a);
  expect_end(a);
  if (count < 2) fail(a.p, "POKE needs an address and values");
  if (count > 131) fail(n.args, "POKE writes at most 130 values");
  em.op(opcode_POKE, count);
}

// CALL [WITH] [variable]
void Generator::call_command(const Node&, Args& a) {
  a.word("WITH");
  if (a.end()) {
    em.op(opcode_MCALL, 0);
    return;
  }
  require_name(a, false, "variable name");
  expect_end(a);
  em.op(opcode_MCALL, 1);
}

// RESET [drive]
void Generator::reset_command(const Node&, Args& a) {
  if (a.end()) {
    em.op(opcode_RESET, 1);
    return;
  }
  require_name(a, true, "drive");
  expect_end(a);
  em.op(opcode_RESET, 0);
}

// READ [NOUPDATE]
void Generator::read_command(const Node&, Args& a) {
  int noupdate = a.word("NOUPDATE") ? 1 : 0;
  expect_end(a);
  em.op(opcode_READ, noupdate);
}

// @ row, col [SAY value [USING/PICTURE text]] [GET name [PICTURE text]]
// [CLEAR]. "$" in the co-ordinates is the current row or column.
void Generator::at_command(const Node&, Args& a) {
  a.skip();
  coordinate(a, 0);
  if (!a.ch(',')) fail(a.p, ", expected");
  coordinate(a, 1);
  int bits = 0;
  if (a.word("SAY")) {
    expression(a);
    bits |= 8;
    if (a.word("USING") || a.word("PICTURE")) {
      expression(a);
      bits |= 4;
    }
  }
  if (a.word("GET")) {
    a.skip();
    size_t start = a.p, q = a.p;
    if (q + 1 < a.t.size() && a.t[q + 1] == '.' && std::strchr("MmPpSs", a.t[q])) q += 2;
    while (q < a.t.size() && (name_char(a.t[q]) || a.t[q] == '&')) ++q;
    if (q == start) fail(start, "name expected");
    if (has_macro(a.t, start, q))
      emit_macro_text(a.t, start, q, em);
    else
      em.text(upper(a.t.substr(start, q - start)));
    a.p = q;
    bits |= 2;
    if (a.word("PICTURE")) {
      expression(a);
      bits |= 1;
    }
  }
  if (bits == 0 && a.word("CLEAR")) bits = 16;
  expect_end(a);
  em.op(opcode_AT, bits);
}

void Generator::coordinate(Args& a, int which) {
  a.skip();
  size_t start = a.p;
  ExprResult r = compile_expression(a.t, a.p, em, which);
  if (!r.ok) fail(r.error_pos, "expression does not compile: " + r.message);
  if (a.p == start) fail(start, "expression expected");
}
