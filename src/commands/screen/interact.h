// The full-screen commands of instruction 8 (an extension, operand in
// core/interact_operands.h): APPEND, EDIT, INSERT, BROWSE, CREATE, MODIFY
// STRUCTURE and REPORT's dialogue.
#pragma once

#include "core/interact_operands.h"

void run_record_command(InteractCommand command);
// True when the instruction running now is a record command coming back
// from its format procedure (the command may have been started by CREATE).
bool record_session_resumes();
void resume_record_session();
// BROWSE: the field names, when given, lie on the stack (the first lowest).
void run_browse(int names);
// CREATE: ask_name when the file name is to be asked for, else popped.
void run_create(bool ask_name);
void run_modify_structure();
// REPORT without FORM: flags are REPORT's opening flags (TO PRINT, PLAIN).
void run_report_dialogue(int flags);
