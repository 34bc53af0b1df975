// Index files, 2 of 4: the keys (index_keys). The tree is ndx, the
// maintenance indexing, the commands commands/data/index.cpp.
//
// Index keys: compiling a key expression into key items, building the key of
// a record, and the 6-byte numeric key form.
//
// A key expression is field names joined by "+", each plain or inside one of
// STR(field,w,d), $(field,s,l) and !(field). Key items (FieldListEntry):
//
//   kind        item                    bytes it contributes
//   0           field                   the field's bytes
//   'N' (0x4E)  numeric field, plain    first item: the 6-byte numeric key of
//                                       the field, and the whole key is
//                                       numeric; later item: the field's bytes
//   0x80 + d    STR(field, w, d)        the number formatted to w characters
//                                       with d decimals
//   1           !(field)                the field's bytes in upper case
//   2           $(field, s, l)          l bytes of the field from its s-th
//   3           !($(field, s, l))       the same in upper case
//   0xFF        end of the list
//
// width is the number of bytes the item contributes, offset the record offset
// it starts at, descriptor the field's index in the header.
#pragma once

#include <cstdint>

#include "database/dbf.h"
#include "database/workarea.h"

inline constexpr int key_item_limit = 78;
inline constexpr uint8_t key_plain = 0;
inline constexpr uint8_t key_upper = 1;
inline constexpr uint8_t key_substring = 2;
inline constexpr uint8_t key_numeric = 'N';
inline constexpr uint8_t key_str = 0x80;

struct KeyList {
  FieldListEntry items[key_item_limit + 1];
  int length = 0;         // key length: sum of the widths, or 6 for a numeric key
  int numeric_width = 0;  // width of the field of a numeric key, 0 for a character key
};

// Compiles the key expression in text (at most 254 characters) for the
// fields of header h. The text is cleaned in place first: blanks removed,
// letters upper-cased. Error 59 with the cleaned text on a bad expression,
// including a key longer than two keys a node allow (250 bytes) or of no
// bytes at all.
void compile_key(const DbfHeader& h, char* text, KeyList& keys);

// Writes the key of a record (the bytes of one record, deletion flag first)
// into out, keys.length bytes.
void build_key(const DbfHeader& h, const KeyList& keys, const uint8_t* record, uint8_t* out);

// The 6-byte numeric key of a number written as text (len bytes): error 69
// when its power of ten lies outside -63 .. 63.
void numeric_key(const uint8_t* text, int len, uint8_t out[6]);

// True when one of the key items takes its bytes from a field whose bit is
// set in fields (bit i = field i).
bool key_uses_fields(const KeyList& keys, uint32_t fields);
