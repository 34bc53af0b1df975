// Data file, index, bulk, screen and machine commands. docs/compiler.md
// lists each with the code it becomes.
#include "codegen.h"
#include "codes.h"
#include "expr.h"

// The text of an expression (an index or sort key, which the run time
// compiles itself), pushed as written; the expression is checked here.
void Generator::key_text(Args& a) {
  a.skip();
  size_t start = a.p;
  size_t mark = em.out.size(), count = em.instructions;
  expression(a);
  cut(mark, count);
  size_t stop = a.p;
  while (stop > start && (a.t[stop - 1] == ' ' || a.t[stop - 1] == '\t')) --stop;
  if (has_macro(a.t, start, stop))
    emit_macro_text(a.t, start, stop, em);
  else
    em.text(a.t.substr(start, stop - start));
}

// A list of names separated by commas; returns how many.
int Generator::name_list(Args& a, bool file, const char* what) {
  int n = 0;
  do {
    require_name(a, file, what);
    ++n;
  } while (a.ch(','));
  return n;
}

void Generator::use_command(Args& a) {
  if (a.end()) {
    em.op(opc_use, 0);
    return;
  }
  require_name(a, true, "file name");
  int indexes = 0;
  if (a.word("INDEX")) indexes = name_list(a, true, "index file name");
  expect_end(a);
  if (indexes > 7) fail(a.p, "USE takes at most seven index files");
  em.op(opc_use, 1 + indexes);
}

void Generator::go_command(Args& a) {
  if (a.word("TOP")) {
    expect_end(a);
    // The loop's GO TOP, jumping to the next instruction either way.
    std::string next = em.new_label();
    em.jump(opc_loop_top, next);
    em.place(next);
    return;
  }
  if (a.word("BOTTOM")) {
    expect_end(a);
    em.op(opc_go_bottom, 0);
    return;
  }
  a.word("RECORD");
  expression(a);
  expect_end(a);
  em.op(opc_goto, 0);
}

void Generator::copy_command(Args& a) {
  if (a.word("STRUCTURE")) {
    // COPY STRUCTURE TO file [FIELDS list]
    if (!a.word("TO")) fail(a.p, "TO expected");
    require_name(a, true, "file name");
    int fields = 0;
    if (a.word("FIELDS")) fields = name_list(a, false, "field name");
    expect_end(a);
    em.op(opc_copy_structure, fields);
    return;
  }
  if (!a.word("TO")) fail(a.p, "TO expected");
  size_t mark = em.out.size(), count = em.instructions;
  require_name(a, true, "file name");
  std::string file = cut(mark, count);
  size_t file_n = count;
  if (a.word("STRUCTURE")) {
    if (!a.word("EXTENDED")) fail(a.p, "EXTENDED expected");
    expect_end(a);
    paste(file, file_n);
    em.op(opc_copy_structure_extended, 0);
    return;
  }
  int format = 0, fields = 0;
  std::string names, delimiter;
  size_t names_n = 0, delimiter_n = 0;
  Scope s = clauses(a, [&](Args& b) {
    size_t m = em.out.size(), c = em.instructions;
    if (b.word("FIELDS")) {
      fields = name_list(b, false, "field name");
      names = cut(m, c);
      names_n = c;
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
      delimiter = cut(m, c);
      delimiter_n = c;
      return true;
    }
    return false;
  });
  paste(file, file_n);
  paste(names, names_n);
  paste(delimiter, delimiter_n);
  em.op(opc_copy_setup, format << 6 | fields);
  record_loop(s, Scope::all, [&](const std::string&) { em.op(opc_copy_record, 0); });
  em.op(opc_scratch, 0);
}

// APPEND BLANK, and APPEND FROM file [FOR condition] [SDF | DELIMITED]:
//   file; APPFROM form
//   top:  JSCREOF end; [FOR cond; JF next]; APPFROMREC
//   next: SKIPSTEP 0; JMP top
//   end:  APPFROMEND
void Generator::append_command(Args& a) {
  if (a.word("BLANK")) {
    expect_end(a);
    em.op(opc_append_blank, 0);
    return;
  }
  if (!a.word("FROM")) fail(a.p, "APPEND needs BLANK or FROM: entering records needs the editor");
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
  em.op(opc_append_from, format);
  em.place(top);
  em.jump(opc_jump_scratch_eof, end);
  if (s.has_for) {
    paste(s.for_code, s.for_n);
    em.jump(opc_jump_if_false, next);
  }
  em.op(opc_append_from_keep, 0);
  em.place(next);
  em.op(opc_skip_step, 0);
  em.jump(opc_jump, top);
  em.place(end);
  em.op(opc_append_from_end, 0);
}

// JOIN WITH area TO file FOR condition [FIELDS list]: every PRIMARY record
// with every SECONDARY record.
//   file; names; JOINSET n; JEMPTY end; JOTHEREMPTY end
//   top:   [FOR cond; JF next]; JOINREC
//   next:  SKIPSTEP 2 (other area; over the JMP at its end); JMP top
//          TOPSEC; LOOPSKIP end; JMP top
//   end:   SCRATCH 2
void Generator::join_command(Args& a) {
  if (!a.word("WITH")) fail(a.p, "WITH expected");
  if (!a.word("PRIMARY") && !a.word("SECONDARY")) {
    std::string dummy;
    size_t mark = em.out.size(), count = em.instructions;
    require_name(a, true, "work area");
    cut(mark, count);
  }
  if (!a.word("TO")) fail(a.p, "TO expected");
  require_name(a, true, "file name");
  int fields = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (!b.word("FIELDS")) return false;
    fields = name_list(b, false, "field name");
    return true;
  });
  if (s.kind != Scope::none || s.has_while) fail(a.p, "JOIN takes only a FOR condition");
  std::string top = em.new_label(), next = em.new_label(), end = em.new_label();
  em.op(opc_join_setup, fields);
  em.jump(opc_jump_if_empty, end);
  em.jump(opc_jump_other_empty, end);
  em.place(top);
  if (s.has_for) {
    paste(s.for_code, s.for_n);
    em.jump(opc_jump_if_false, next);
  }
  em.op(opc_join_record, 0);
  em.place(next);
  em.op(opc_skip_step, 2);
  em.jump(opc_jump, top);
  em.op(opc_top_secondary, 0);
  em.jump(opc_loop_skip, end);
  em.jump(opc_jump, top);
  em.place(end);
  em.op(opc_scratch, 2);
}

// TOTAL ON key TO file [FIELDS list] [scope] [FOR/WHILE]
void Generator::total_command(Args& a) {
  if (!a.word("ON")) fail(a.p, "ON expected");
  size_t mark = em.out.size(), count = em.instructions;
  key_text(a);
  std::string key = cut(mark, count);
  size_t key_n = count;
  if (!a.word("TO")) fail(a.p, "TO expected");
  require_name(a, true, "file name");
  paste(key, key_n);
  int fields = 0;
  std::string names;
  size_t names_n = 0;
  Scope s = clauses(a, [&](Args& b) {
    if (!b.word("FIELDS")) return false;
    size_t m = em.out.size(), c = em.instructions;
    fields = name_list(b, false, "field name");
    names = cut(m, c);
    names_n = c;
    return true;
  });
  paste(names, names_n);
  em.op(opc_total_setup, fields);
  record_loop(s, Scope::all, [&](const std::string&) { em.op(opc_total_record, 0); });
  em.op(opc_scratch, 2);
}

// UPDATE FROM file ON key [ADD fields] [REPLACE field [WITH field], ...]
// [RANDOM]
void Generator::update_command(Args& a) {
  if (!a.word("FROM")) fail(a.p, "FROM expected");
  require_name(a, true, "file name");
  if (!a.word("ON")) fail(a.p, "ON expected");
  key_text(a);
  int adds = 0, pairs = 0;
  bool random = false;
  std::string add_code, pair_code;
  size_t add_n = 0, pair_n = 0;
  while (!a.end()) {
    size_t mark = em.out.size(), count = em.instructions;
    if (a.word("RANDOM")) {
      random = true;
    } else if (a.word("ADD")) {
      adds += name_list(a, false, "field name");
      add_code += cut(mark, count);
      add_n += count;
    } else if (a.word("REPLACE")) {
      do {
        a.skip();
        size_t at = a.p;
        require_name(a, false, "field name");
        size_t target_end = a.p;
        if (a.word("WITH")) {
          require_name(a, false, "field name");
        } else {
          // The source field has the target's name.
          Args again(a.t, at);
          again.p = at;
          require_name(again, false, "field name");
          (void)target_end;
        }
        ++pairs;
      } while (a.ch(','));
      pair_code += cut(mark, count);
      pair_n += count;
    } else {
      fail(a.p, "ADD, REPLACE or RANDOM expected");
    }
  }
  if (adds > 63 || pairs > 63) fail(a.p, "too many fields");
  paste(add_code, add_n);
  paste(pair_code, pair_n);
  em.op(opc_update, pairs | adds << 6 | (random ? 1 << 12 : 0));
}

// @ row, col [SAY value [USING/PICTURE text]] [GET name [PICTURE text]]
// [CLEAR]. "$" in the co-ordinates is the current row or column.
void Generator::at_command(Args& a) {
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
  em.op(opc_at, bits);
}

void Generator::coordinate(Args& a, int which) {
  a.skip();
  size_t start = a.p;
  ExprResult r = compile_expression(a.t, a.p, em, which);
  if (!r.ok) fail(r.error_pos, "expression does not compile: " + r.message);
  if (a.p == start) fail(start, "expression expected");
}

void Generator::data_command(const Node& n, Args& a) {
  switch (n.cmd) {
    case Cmd::USE:
      use_command(a);
      return;
    case Cmd::SELECT:
      if (a.word("PRIMARY"))
        em.op(opc_select, 0);
      else if (a.word("SECONDARY"))
        em.op(opc_select, 1);
      else
        fail(a.p, "PRIMARY or SECONDARY expected");
      expect_end(a);
      return;
    case Cmd::GO:
    case Cmd::GOTO:
      go_command(a);
      return;
    case Cmd::SKIP:
      if (a.end()) {
        em.op(opc_skip, 1);
        return;
      }
      expression(a);
      expect_end(a);
      em.op(opc_skip, 0);
      return;
    case Cmd::APPEND:
      append_command(a);
      return;
    case Cmd::REPLACE:
      replace_command(a);
      return;
    case Cmd::DELETE:
    case Cmd::RECALL: {
      if (n.cmd == Cmd::DELETE && a.word("FILE")) {
        require_name(a, true, "file name");
        expect_end(a);
        em.op(opc_delete_file, 0);
        return;
      }
      Scope s = clauses(a, nullptr);
      int op = n.cmd == Cmd::DELETE ? opc_delete : opc_recall;
      record_loop(s, Scope::current, [&](const std::string&) { em.op(op, 0); });
      return;
    }
    case Cmd::LIST:
    case Cmd::DISPLAY:
      list_command(a, n.cmd == Cmd::LIST);
      return;
    case Cmd::COUNT:
      count_command(a);
      return;
    case Cmd::SUM:
      sum_command(a);
      return;
    case Cmd::LOCATE:
      locate_command(a);
      return;
    case Cmd::CONTINUE:
      continue_command(a);
      return;
    case Cmd::FIND: {
      a.skip();
      size_t from = a.p;
      std::string key = a.rest();
      if (key.empty()) fail(from, "FIND needs a key");
      emit_macro_text(a.t, from, from + key.size(), em);
      em.op(opc_find, 0);
      return;
    }
    case Cmd::INDEX: {
      if (!a.word("ON")) fail(a.p, "ON expected");
      key_text(a);
      if (!a.word("TO")) fail(a.p, "TO expected");
      require_name(a, true, "index file name");
      expect_end(a);
      em.op(opc_index_on, 0);
      return;
    }
    case Cmd::REINDEX:
      expect_end(a);
      em.op(opc_reindex, 0);
      return;
    case Cmd::PACK:
      expect_end(a);
      em.op(opc_pack, 0);
      return;
    case Cmd::COPY:
      copy_command(a);
      return;
    case Cmd::SORT: {
      if (!a.word("ON")) fail(a.p, "ON expected");
      key_text(a);
      if (!a.word("TO")) fail(a.p, "TO expected");
      require_name(a, true, "file name");
      bool descending = a.word("DESCENDING");
      if (!descending) a.word("ASCENDING");
      expect_end(a);
      em.op(opc_sort, descending ? 1 : 0);
      return;
    }
    case Cmd::TOTAL:
      total_command(a);
      return;
    case Cmd::UPDATE:
      update_command(a);
      return;
    case Cmd::JOIN:
      join_command(a);
      return;
    case Cmd::INSERT: {
      bool before = false;
      while (!a.end()) {
        if (a.word("BEFORE"))
          before = true;
        else if (!a.word("BLANK"))
          fail(a.p, "BLANK or BEFORE expected");
      }
      em.op(opc_insert, before ? 1 : 0);
      return;
    }
    case Cmd::CREATE: {
      require_name(a, true, "file name");
      if (!a.word("FROM")) fail(a.p, "CREATE needs FROM: defining a structure needs the editor");
      require_name(a, true, "file name");
      expect_end(a);
      em.op(opc_create_from, 0);
      return;
    }
    case Cmd::RENAME:
      require_name(a, true, "file name");
      if (!a.word("TO")) fail(a.p, "TO expected");
      require_name(a, true, "file name");
      expect_end(a);
      em.op(opc_rename, 0);
      return;
    case Cmd::LOAD:
      require_name(a, true, "file name");
      expect_end(a);
      em.op(opc_load, 0);
      return;
    case Cmd::POKE: {
      int count = 0;
      do {
        expression(a);
        ++count;
      } while (a.ch(','));
      expect_end(a);
      if (count < 2) fail(a.p, "POKE needs an address and values");
      if (count > 131) fail(n.args, "POKE writes at most 130 values");
      em.op(opc_poke, count);
      return;
    }
    case Cmd::CALL: {
      a.word("WITH");
      if (a.end()) {
        em.op(opc_call_routine, 0);
        return;
      }
      require_name(a, false, "variable name");
      expect_end(a);
      em.op(opc_call_routine, 1);
      return;
    }
    case Cmd::RESET:
      if (a.end()) {
        em.op(opc_reset, 1);
        return;
      }
      require_name(a, true, "drive");
      expect_end(a);
      em.op(opc_reset, 0);
      return;
    case Cmd::AT:
      at_command(a);
      return;
    case Cmd::READ:
      if (a.word("NOUPDATE")) {
        expect_end(a);
        em.op(opc_read, 1);
        return;
      }
      expect_end(a);
      em.op(opc_read, 0);
      return;
    case Cmd::REPORT:
      report_command(n, a);
      return;
    default:
      fail(n.args, std::string(command_name(n.cmd)) +
                       " needs the interactive system and cannot be compiled");
  }
}
