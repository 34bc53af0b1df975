// APPEND, EDIT and INSERT on the screen: one record at a time as a form,
// in the standard layout (record_screen.h) or in the selected format
// procedure's.
//
// With a format procedure selected the command runs the procedure for each
// record as READ does: the procedure draws on the hidden page and returns to
// the command's own instruction, which runs again and edits. The session
// below keeps what the command is doing between those runs.
#include <cstdio>

#include "commands/opcode_handlers.h"
#include "commands/screen/interact.h"
#include "commands/screen/read.h"
#include "commands/screen/record_screen.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/screen.h"
#include "forms/say.h"
#include "values/stack.h"

namespace {

struct RecordSession {
  bool active = false;
  int32_t counter = -1;  // the instruction that runs the session
  InteractCommand command = interact_append;
  bool is_new = false;   // the screen holds a record not yet in the file
  bool deleted = false;  // the mark of the record on the screen
  bool drawn = false;    // the format procedure has drawn the screen
  uint16_t saved_switches = 0;
};
RecordSession session;

bool inserting() {
  return session.command == interact_insert_after || session.command == interact_insert_before;
}
bool appending() {
  return session.command == interact_append;
}

// The number the record on the screen has, or will have once stored.
uint32_t shown_number() {
  const WorkArea& wa = current();
  if (!session.is_new) return wa.record_number;
  if (inserting() && !wa.index_open && record_count(wa.header) > 0)
    return wa.record_number + (session.command == interact_insert_after ? 1u : 0u);
  return record_count(wa.header) + 1u;
}

// A new record enters the file as APPEND BLANK or INSERT BLANK makes it.
void add_new_record() {
  if (inserting()) {
    uint16_t operand = interp.operand;
    interp.operand = session.command == interact_insert_before ? 1 : 0;
    op_insert();
    interp.operand = operand;
  } else {
    op_append_blank();
  }
}

// After a new record's screen: stores it unless blank; true to go on.
bool settle_new(FormExit how) {
  if (how == FormExit::empty) return false;
  bool blank = current_fields_blank();
  if (!blank) {
    add_new_record();
    store_record_form(session.deleted);
  }
  if (inserting() || how == FormExit::finish) return false;
  if (how != FormExit::previous) return !blank;
  WorkArea& wa = current();
  if (record_count(wa.header) == 0) return false;
  session.is_new = false;
  if (blank)
    go_record(record_count(wa.header));
  else
    skip_records(-1);
  return true;
}

// After an existing record's screen: stores it; true to go on.
bool settle_existing(FormExit how) {
  store_record_form(session.deleted);
  if (how == FormExit::finish) return false;
  WorkArea& wa = current();
  uint32_t shown = wa.record_number;
  if (how == FormExit::previous) {
    skip_records(-1);
    return true;
  }
  skip_records(1);
  if (!wa.at_eof) return true;
  if (appending()) {
    session.is_new = true;
    return true;
  }
  // EDIT ends on the last record it showed.
  go_record(shown);
  return false;
}

bool settle(FormExit how) {
  if (how == FormExit::abandon) return false;
  return session.is_new ? settle_new(how) : settle_existing(how);
}

void end_session() {
  session.active = false;
  session.drawn = false;
  clear_gets();
  use_normal();
  clear_screen();
  at_state.screen_row = at_state.screen_col = 0;
}

// Shows and edits records until the user ends the command. Returns early
// (the session kept) when the format procedure is to draw the next screen.
void run_session() {
  for (;;) {
    bool with_format = test_switch(switch_format_procedure);
    if (with_format && !session.drawn) {
      session.saved_switches = interp.switches;
      session.drawn = true;
      session.counter = interp.counter;
      call_format_procedure();
      return;
    }
    if (with_format) {
      // Blanked on the hidden page, before it is shown.
      session.drawn = false;
      if (session.is_new) blank_current_fields();
      show_format_page();
    } else {
      at_state.say_to_screen = true;
      draw_record_form(shown_number(), session.is_new);
    }
    session.deleted = !session.is_new && is_deleted();
    FormExit how = edit_record_form(session.is_new, session.deleted, !with_format);
    use_normal();
    bool go_on = settle(how);
    clear_gets();
    if (with_format) put_back_switches(session.saved_switches);
    if (!go_on) {
      end_session();
      return;
    }
  }
}

bool continuing() {
  return session.active && session.drawn && session.counter == interp.counter;
}

void start_session(InteractCommand command) {
  require_open();
  WorkArea& wa = current();
  session = RecordSession{};
  session.command = command;
  switch (command) {
    case interact_append:
    case interact_insert_after:
    case interact_insert_before:
      session.is_new = true;
      break;
    case interact_edit_record: {
      uint32_t n = static_cast<uint32_t>(pop_integer(1));
      go_record(n);
      break;
    }
    default:
      break;
  }
  if (!session.is_new && (record_count(wa.header) == 0 || wa.record_number == 0)) return;
  session.active = true;
  clear_gets();
}

}  // namespace

void run_record_command(InteractCommand command) {
  start_session(command);
  if (session.active) run_session();
}

bool record_session_resumes() {
  return continuing();
}

void resume_record_session() {
  run_session();
}

// 8 (extension) INTERACT: the full-screen commands. The operand's low four
// bits name the command (InteractCommand), the bits above give a count where
// the command takes one (the field names of BROWSE FIELDS).
void op_interact() {
  if (record_session_resumes()) {
    resume_record_session();
    return;
  }
  auto command = static_cast<InteractCommand>(interp.operand & 15);
  switch (command) {
    case interact_append:
    case interact_edit:
    case interact_edit_record:
    case interact_insert_after:
    case interact_insert_before:
      run_record_command(command);
      break;
    case interact_browse:
      run_browse(interp.operand >> 4);
      break;
    case interact_create:
    case interact_create_ask:
      run_create(command == interact_create_ask);
      break;
    case interact_modify:
      run_modify_structure();
      break;
    case interact_report:
      run_report_dialogue(interp.operand >> 4 & 3);
      break;
    default:
      raise_error(err_bad_dcode);
  }
}
