// The full-screen commands of instruction 8 (an extension): APPEND, EDIT,
// INSERT, BROWSE, CREATE, MODIFY STRUCTURE and REPORT's dialogue.
#pragma once

#include <cstdint>

// The command, in the low four bits of instruction 8's operand.
enum InteractCommand : uint8_t {
  interact_append = 0,         // APPEND
  interact_edit = 1,           // EDIT, CHANGE: the current record
  interact_edit_record = 2,    // EDIT n: pops n
  interact_browse = 3,         // BROWSE [FIELDS list]: operand >> 4 names popped
  interact_insert_after = 4,   // INSERT
  interact_insert_before = 5,  // INSERT BEFORE
  interact_create = 6,         // CREATE file: pops the file name
  interact_create_ask = 7,     // CREATE: asks for the file name
  interact_modify = 8,         // MODIFY STRUCTURE
  interact_report = 9,         // REPORT without FORM: bits 4-5 the opening flags
};

void run_record_command(InteractCommand command);
// True when the instruction running now is a record command coming back
// from its format procedure (the command may have been started by CREATE).
bool record_session_resumes();
void resume_record_session();
// CREATE: ask_name when the file name is to be asked for, else popped.
void run_create(bool ask_name);
void run_modify_structure();
// REPORT without FORM: flags are REPORT's opening flags (TO PRINT, PLAIN).
void run_report_dialogue(int flags);
// BROWSE: the field names, when given, lie on the stack (the first lowest).
void run_browse(int names);
