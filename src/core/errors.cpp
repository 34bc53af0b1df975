/*
 * Turns error numbers into message lines, and errors and process ends into exceptions.
 * error_message looks a number up in a fixed table and builds the line from three parts: the row's
 * first text, the caller's text, and the row's suffix. raise_error throws the number together with
 * a copy of the text. end_process throws only a status. not_built reuses error 25, naming the
 * command that has no handler.
 */
#include "core/errors.h"

#include <cstdint>

namespace {

// One table row. first is printed before the caller's text, and suffix after it.
struct Message {
  int number;
  const char* first;
  const char* suffix;  // nullptr: the default " !"
};

// The numbered messages; a number not listed prints "OPERATION ERROR".
const Message messages[] = {
    {err_file_in_use, "File : ", "  is currently open"},
    {err_no_variable_space, "No more variable space available", nullptr},
    {err_too_many_variables, "Only 64 variables allowed, the last one used is : ", nullptr},
    {err_no_such_file, "File : ", "  does not exist !"},
    {err_item_not_found, "Data item : ", " not found !"},
    {err_macro_not_text, "Macro must be a character string : ", nullptr},
    {err_syntax_or_type, "Either syntax error in expression, or data type mismatch,",
     " or variable undefined"},
    {err_wrong_type, "Must operate on data type : ", nullptr},
    {err_bad_variable_name, "Invalid variable name : ", nullptr},
    {err_cannot_operate, "Cannot operate on data type : ", nullptr},
    {err_undefined_variable, "Undefined variable encountered", nullptr},
    {err_text_expected, "Character string expected", nullptr},
    {err_empty_file_name, "Empty file name not allowed", nullptr},
    {err_null_skeleton, "Null skeleton", nullptr},
    {err_null_drive, "Null drive name", nullptr},
    {err_editor_stack, "Editor stack overflow", nullptr},
    {err_report_stack, "Report stack overflow", nullptr},
    {err_too_many_digits, "Too many digits", nullptr},
    {err_name_not_text,
     "You must use character string for file names, field names or variable names : ", nullptr},
    {err_reserved_name, "Sorry, we don't support use of Y,N,T,F as variable names", nullptr},
    {err_bad_dcode, "Unrecognizable dCode, incompatible OV1 file", nullptr},
    {err_create, "Error creating file :  ", nullptr},
    {err_open, "Error opening file :  ", nullptr},
    {err_close, "Error closing file  : ", nullptr},
    {err_read, "Error reading file  : ", nullptr},
    {err_write, "Error writing file  : ", nullptr},
    {err_seek, "Error positioning in file :  ", nullptr},
    {err_bad_field_name, "BAD field name  : ", nullptr},
    {err_bad_field_type, "BAD field type  : ", nullptr},
    {err_record_out_of_range, "Record out of range ", nullptr},
    {err_not_dbase_file, "Not a dBASE II file :", nullptr},
    {err_no_index_record, "No such record in index :", nullptr},
    {err_illegal_key, "Illegal key :", nullptr},
    {err_no_primary, "No PRIMARY data base in use", nullptr},
    {err_no_secondary, "No SECONDARY data base in use", nullptr},
    {err_no_index, "No INDEX file in use", nullptr},
    {err_too_many_fields, "Creating from : ", " would end up with more than 32 fields !"},
    {err_record_too_long,
     "Creating from : ", " would end up with more than 1000 bytes per record !"},
    {err_index_sync, "Index SYNC error : ", nullptr},
    {err_too_many_records, "Maximum allowed number of records reached : ", nullptr},
    {err_field_not_found, "FIELD not found : ", nullptr},
    {err_key_too_many_digits, "Too many digits : ", nullptr},
    {err_value_lost, "Numeric field holds asterisks : ", nullptr},
};

// Linear search where the first row with the number wins, so a duplicated number would always show
// the earlier row. nullptr sends error_message to its fallback.
const Message* find_message(int number) {
  for (const Message& m : messages)
    if (m.number == number) return &m;
  return nullptr;
}

}  // namespace

// A null text adds nothing. err_no_such_file with "X.DBF" gives "File : X.DBF  does not exist !".
// Error 26 with " (a)" has no row, so it gives "OPERATION ERROR (a) !".
std::string error_message(int number, const char* text) {
  const Message* m = find_message(number);
  std::string line = m ? m->first : "OPERATION ERROR";
  if (text) line += text;
  line += m && m->suffix ? m->suffix : " !";
  return line;
}

// The text is copied into the exception because the caller's buffer (a local string, as in
// not_built) is destroyed while the throw unwinds. A null text becomes an empty string.
void raise_error(int number, const char* text) {
  throw NumberedError{number, text ? std::string(text) : std::string()};
}

void end_process(int status) {
  throw ProcessEnd{status};
}

// With command "X", the line reads "Unrecognizable dCode, incompatible OV1 file (X is not
// available in this version) !".
void not_built(const char* command) {
  std::string text = " (";
  text += command;
  text += " is not available in this version)";
  raise_error(err_bad_dcode, text);
}
