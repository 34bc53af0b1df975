// The full-screen commands, each one INTERACT instruction (an extension of
// the instruction set, docs/interactive.md) whose operand names the command
// in its low four bits, a count or flags above them.
#include "codegen.h"
#include "core/interact_operands.h"
#include "core/report_operands.h"

void Generator::interact(int command, int count) {
  em.op(opcode_INTERACT, command | count << 4);
}

// BROWSE [FIELDS list]: the names pushed, their number in the operand.
void Generator::browse_command(const Node&, Args& a) {
  int fields = 0;
  if (a.word("FIELDS")) fields = name_list(a, false, "field name");
  expect_end(a);
  interact(interact_browse, fields);
}

// EDIT [n]: the current record, or record n (an expression).
void Generator::edit_command(const Node&, Args& a) {
  if (a.end()) {
    interact(interact_edit);
    return;
  }
  expression(a);
  expect_end(a);
  interact(interact_edit_record);
}

// CHANGE alone edits the current record as EDIT does; its scope and FIELD
// list asked for the fields one at a time on the command line, which this
// system does not carry out.
void Generator::change_command(const Node&, Args& a) {
  if (!a.end())
    fail(a.p,
         "CHANGE with a scope or FIELD list needs the interactive system and cannot be compiled");
  interact(interact_edit);
}

// MODIFY STRUCTURE; MODIFY COMMAND (the program editor) is not compiled.
void Generator::modify_command(const Node&, Args& a) {
  if (!a.word("STRUCTURE"))
    fail(a.p, "MODIFY COMMAND needs the interactive system and cannot be compiled");
  expect_end(a);
  interact(interact_modify);
}

// REPORT [TO PRINT] [PLAIN] without FORM: the report dialogue, over every
// record.
void Generator::report_dialogue(Args& a) {
  int flags = 0;
  while (!a.end()) {
    if (a.word("PLAIN")) {
      flags |= report_plain;
    } else if (a.word("TO")) {
      expect_word(a, "PRINT");
      flags |= report_to_print;
    } else {
      fail(a.p, "REPORT without FORM takes only TO PRINT and PLAIN");
    }
  }
  interact(interact_report, flags);
}
