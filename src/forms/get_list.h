// The pending GET list: the input fields that @ ... GET registers and READ
// turns into a form.
//
// The list lives in the value-stack area and grows downward from the area's
// last byte, toward the value stack that grows upward from the first.
// get_top() is the position of the lowest byte the list has written; it is
// get_list_empty while the list is empty. The value stack keeps it as its
// upper limit (vstack.low_limit), so a push never overwrites the list, and
// the list never grows into the stack (error 20 instead). Anything else that
// takes room in the area between the two (the report writer's string store)
// measures from get_top().
//
// Each @ ... GET writes one entry below the previous one. In increasing
// address order an entry is:
//
//   part          bytes   content
//   end mark      1       0x00
//   picture text  n + 1   C: the PICTURE characters, or none; L: none;
//                         N: decimals + 1, width + 1; then 0x00
//   value text    m + 2   type byte (C, L or N), the field's characters
//                         as shown (an N field's formatted number), 0x00
//   name text     k + 2   kind byte, the name in capitals as written
//                         (prefix included), 0x00
//   column        1       screen column of the field's first character
//   row           1       screen row
//
// so that read upward from get_top() the newest entry comes first, and read
// downward from the area's end the entries come in the order of the @
// commands. Every byte of the texts is non-zero (hence the + 1 on the
// numeric picture bytes and on the kind).
#pragma once

#include "values/stack.h"

// get_top() of the empty list: the area's last byte.
inline constexpr int get_list_empty = value_stack_size - 1;

inline int get_top() {
  return vstack.low_limit;
}

// Kind byte of a GET's name text: which data items the name may mean.
enum GetKind : uint8_t {
  get_kind_plain = 1,      // no prefix: a field of either area, else a variable
  get_kind_primary = 2,    // P.: a field of the PRIMARY area, else a variable
  get_kind_secondary = 3,  // S.: a field of the SECONDARY area, else a variable
  get_kind_memory = 4,     // M.: a memory variable
};

// Empties the list (ERASE, CLEAR GETS, READ, start-up).
void clear_gets();

// @ ... GET name [PICTURE picture] on the screen: fetches the named field or
// variable, shows it at the @ position (which it advances) and appends its
// entry. name is upper-cased in place; picture is nullptr when there is
// none. Errors: 10 (no such field or variable, or a prefix other than M.,
// P. and S.), 30 (the field does not lie within the screen), 20 (the list
// would meet the value stack).
void register_get(char* name, const char* picture);
// The same for a database field whose value the caller has pushed (with the
// width and decimals of the field last pushed set, as fetching a field sets
// them): the record commands show a record not yet in the file this way.
void register_field_value(char* name, const char* picture);

// One entry of the list, as positions in the value-stack area.
struct GetEntry {
  int row = 0, col = 0;
  int name = 0;     // the kind byte, then the name
  int value = 0;    // the type byte, then the characters
  int picture = 0;  // C: the picture's characters; N: decimals + 1, width + 1
};

// The entry whose end mark lies at pos (start with get_top()); returns the
// position of the next older entry's end mark, get_list_empty after the
// oldest.
int read_get_entry(int pos, GetEntry& entry);
