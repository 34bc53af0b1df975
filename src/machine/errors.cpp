/*
 * Turns error numbers into message lines and carries every error and every end of the process as a
 * thrown exception. error_message looks a number up in a fixed table and joins the table's first
 * text, the caller's text and a suffix. raise_error, end_process and not_built only throw a
 * NumberedError or a ProcessEnd; they never return to their caller.
 */
#include "machine/errors.h"

#include <cstdint>

namespace {

// One table row: the first text goes before the caller's text and the suffix goes after it.
struct Message {
  int number;
  const char* first;
  const char* suffix;  // nullptr: the default " !"
};

// The numbered messages; a number not listed prints "OPERATION ERROR".
const Message messages[] = {
    {1, "File : ", "  is currently open"},
    {2, "No more variable space available", nullptr},
    {3, "Only 64 variables allowed, the last one used is : ", nullptr},
    {5, "File : ", "  does not exist !"},
    {7, "Data item : ", " not found !"},
    {9, "Macro must be a character string : ", nullptr},
    {10, "Either syntax error in expression, or data type mismatch,", " or variable undefined"},
    {11, "Must operate on data type : ", nullptr},
    {12, "Invalid variable name : ", nullptr},
    {13, "Cannot operate on data type : ", nullptr},
    {14, "Undefined variable encountered", nullptr},
    {15, "Character string expected", nullptr},
    {16, "Empty file name not allowed", nullptr},
    {18, "Null skeleton", nullptr},
    {19, "Null drive name", nullptr},
    {20, "Editor stack overflow", nullptr},
    {21, "Report stack overflow", nullptr},
    {22, "Too many digits", nullptr},
    {23, "You must use character string for file names, field names or variable names : ", nullptr},
    {24, "Sorry, we don't support use of Y,N,T,F as variable names", nullptr},
    {25, "Unrecognizable dCode, incompatible OV1 file", nullptr},
    {48, "Error creating file :  ", nullptr},
    {49, "Error opening file :  ", nullptr},
    {50, "Error closing file  : ", nullptr},
    {51, "Error reading file  : ", nullptr},
    {52, "Error writing file  : ", nullptr},
    {53, "Error positioning in file :  ", nullptr},
    {54, "BAD field name  : ", nullptr},
    {55, "BAD field type  : ", nullptr},
    {56, "Record out of range ", nullptr},
    {57, "Not a dBASE II file :", nullptr},
    {58, "No such record in index :", nullptr},
    {59, "Illegal key :", nullptr},
    {60, "No PRIMARY data base in use", nullptr},
    {61, "No SECONDARY data base in use", nullptr},
    {62, "No INDEX file in use", nullptr},
    {63, "Creating from : ", " would end up with more than 32 fields !"},
    {64, "Creating from : ", " would end up with more than 1000 bytes per record !"},
    {65, "Index SYNC error : ", nullptr},
    {66, "Maximum allowed number of records reached : ", nullptr},
    {67, "FIELD not found : ", nullptr},
    {69, "Too many digits : ", nullptr},
};

// Linear search in table order: if a number were listed twice the first row would win, and an
// unlisted number gives nullptr.
const Message* find_message(int number) {
  for (const Message& m : messages)
    if (m.number == number) return &m;
  return nullptr;
}

}  // namespace

// Example: error 5 with text "A.DBF" gives "File : A.DBF  does not exist !", while an unlisted
// number such as 26 with a null text gives "OPERATION ERROR !".
std::string error_message(int number, const char* text) {
  const Message* m = find_message(number);
  std::string line = m ? m->first : "OPERATION ERROR";
  if (text) line += text;
  line += m && m->suffix ? m->suffix : " !";
  return line;
}

void raise_error(int number, const char* text) {
  // A null text becomes an empty string, so whoever catches the error never sees a null pointer.
  throw NumberedError{number, text ? std::string(text) : std::string()};
}

void end_process(int status) {
  throw ProcessEnd{status};
}

// Builds " (CMD is not available in this version)" and raises error 25, whose table first text
// then comes before it.
void not_built(const char* command) {
  std::string text = " (";
  text += command;
  text += " is not available in this version)";
  raise_error(25, text);
}
