// The field editor of READ: moves between the fields of a form and edits
// them key by key under the control of each field's type and picture, then
// writes each field's final text back into its entry of the GET list.
//
// Picture characters of C fields: "9", "#", "A", "X" and "!" are input
// positions; any other character is a literal that the cursor skips and
// typing never changes. The end of the field counts as an input position.
#pragma once

#include <cstdint>

#include "forms/get_list.h"

// A form has at most this many fields.
inline constexpr int read_field_limit = 64;
// The widest field (a character field of 255) and a terminator.
inline constexpr int field_buffer_size = 256;

struct EditorState {
  GetEntry fields[read_field_limit];  // in the order of the @ commands
  int field_count = 0;
  int field_index = 0;                // the current field
  bool done = false;                  // the form has been left
  uint8_t buffer[field_buffer_size];  // work copy of the current field
  int length = 0;                     // characters in buffer (the field's width)
  int cursor = 0;                     // position in buffer; -1 only in an empty field
  bool insert_mode = false;
  bool parked = false;  // stopped on the last position after typing past it (switch 8)
  int field_row = 0, field_col = 0;
  char field_type = 'C';               // C, L or N
  uint8_t picture[field_buffer_size];  // C fields: the picture, or one "X" per character
  int num_width = 0, num_decimals = 0;
};

extern EditorState editor;

// Edits editor.fields[0 .. field_count - 1] until the form is left.
void run_editor();
// Acts on one key as the editor's key table says (for run_editor and tests).
void editor_key(uint8_t key);
// Makes field editor.field_index the current one, the cursor on its first
// input position.
void enter_field();
