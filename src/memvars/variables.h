// The memory variable table and the block pool that holds the values.
//
// Table: 96 entries, each a name and the first block of its value.
//
//   field        content
//   name         up to 10 characters, upper case, zero-terminated
//   first_block  first pool block of the value; free_entry = the entry is free
//
// Pool: 425 blocks of 7 data bytes and a link.
//
//   field  content
//   bytes  7 bytes of the value
//   next   following block; chain_end = last block of its value;
//          free_block = the block is free
//
// A stored value is exactly its stack bytes: the type byte, the data and the
// terminator 0x00, written 7 bytes per block along the chain. The terminator
// lies in the last block, so a value of n bytes before its terminator takes
// n / 7 + 1 blocks (a value filling a multiple of 7 bytes takes one more block
// holding only the terminator).
//
// Invariants: a block belongs to at most one chain; a free entry owns no
// blocks; numbers are stored in internal form only; type byte and data are
// at most 255 bytes, so a stored string has at most 254 characters.
//
// Derived facts kept beside the table so that a STORE does not scan it (only
// variables.cpp changes the table, and it keeps them in step):
// - free_blocks is the number of free blocks;
// - no block below lowest_free is free;
// - by_hash is an open-addressing index of the names in use: slot
//   name_hash(name) % name_index_slots, then the following slots, hold
//   entry index + 1 of each name in use; 0 is an empty slot, which ends a
//   search. It is rebuilt whenever an entry is freed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "values/small_number.h"

inline constexpr int variable_slots = 96;
inline constexpr int pool_blocks = 425;
inline constexpr int block_bytes = 7;
inline constexpr int variable_name_length = 10;
inline constexpr int stored_value_limit = 255;  // type byte + data
inline constexpr uint16_t free_entry = 0xFFFF;
inline constexpr uint16_t free_block = 0xFFFF;
inline constexpr uint16_t chain_end = pool_blocks;

// Both start free, so the table is empty before start-up clears it too.
// The name of an entry in use is zero-padded to its 11 bytes, so that it
// can be compared a word at a time.
struct VariableEntry {
  char name[variable_name_length + 1] = {};
  uint16_t first_block = free_entry;
};

struct PoolBlock {
  uint8_t bytes[block_bytes] = {};
  uint16_t next = free_block;
};

inline constexpr int name_index_slots = 256;  // a power of two above variable_slots

struct VariableTable {
  VariableEntry entries[variable_slots];
  PoolBlock blocks[pool_blocks];
  int free_blocks = pool_blocks;
  int lowest_free = 0;
  uint8_t by_hash[name_index_slots] = {};
  // Entry i as a small number (values/small_number.h), kept beside the
  // chain for the statement plans, by number_state[i]:
  //   number_unknown  nothing kept;
  //   number_written  numbers[i] is the value, and the chain holds exactly
  //                   the bytes write_small_number gives for it;
  //   number_pending  numbers[i] is the value, and the chain, of the same
  //                   number of blocks (number_blocks[i]), still holds an
  //                   older one: it is written before anything reads it.
  // Every other change of the entry forgets the number.
  // number_low[i] to number_high[i] (excluded) are the magnitudes of the
  // mantissa that, at the scale of numbers[i], take number_blocks[i] too.
  SmallNumber numbers[variable_slots];
  uint8_t number_state[variable_slots] = {};
  uint8_t number_blocks[variable_slots] = {};
  uint64_t number_low[variable_slots] = {};
  uint64_t number_high[variable_slots] = {};
};

enum NumberState : uint8_t { number_unknown = 0, number_written = 1, number_pending = 2 };

extern VariableTable variables;

// Marks every entry and every block free (start-up, CLEAR, RESTORE).
void clear_variables();

inline bool entry_in_use(int index) {
  return variables.entries[index].first_block != free_entry;
}

// Copies up to 10 characters of text, upper-cased, into out (11 bytes).
void copy_name(const char* text, char* out);

// Cuts name to 10 characters in place and returns the index of the entry in
// use with exactly that name, or -1. Callers upper-case the name first.
int find_variable(char* name);

// Pushes the variable's value, or the undefined value U when there is none.
// name is cut to 10 characters in place.
void push_variable(char* name);

// Whether an upper-cased name may be stored to: a letter, then letters,
// digits or ":" (else error 12), and not one of T, Y, N, F alone (else
// error 24). Returns 0 for a valid name or that error's number.
int variable_name_fault(const char* name);

// The work areas whose fields a lookup with this prefix tries before the
// variables, in order (0 none: the selected area, then the other; 1 P.: the
// primary; 2 S.: the secondary; 3 M.: none): their count, or -1 for a
// prefix no compiler writes (the item is then undefined).
int field_areas_first(int prefix, int tried[2]);

// Stores the value whose first data byte is at data_pos on the value stack
// (as pop_value returns it) under name. name is upper-cased and cut to 10
// characters in place. Errors: 10 (U or X), 12 (invalid name), 24 (T, Y, N,
// F), 3 (table full), 2 (pool full; a replaced value is already gone).
void store_variable(int data_pos, char* name);

// Replaces the value of the entry in use with len bytes (type byte and
// data; the terminator is added), as store_variable does for a name that
// exists: error 2 when the pool cannot hold it, the old value then gone.
void replace_value(int index, const uint8_t* bytes, int len);

// find_variable for a name already upper-cased, cut to 10 characters (len
// of them) and zero-padded to 11 bytes, trying the entry `hint` first: a
// caller remembers the index it found last, and hint is updated to the
// index returned.
inline int find_variable_from(const char* padded, int len, int& hint) {
  if (hint >= 0 && entry_in_use(hint)) {
    const char* stored = variables.entries[hint].name;
    uint64_t a, b;
    uint32_t c, d;
    std::memcpy(&a, stored, 8);
    std::memcpy(&b, padded, 8);
    std::memcpy(&c, stored + 7, 4);
    std::memcpy(&d, padded + 7, 4);
    if (a == b && c == d) return hint;
  }
  char key[variable_name_length + 1];
  std::memcpy(key, padded, sizeof key);
  key[len] = 0;
  hint = find_variable(key);
  return hint;
}

// The value of the entry in use when it is an internal number of at most
// 18 digits (values/small_number.h); false for any other value.
bool variable_small_number(int index, SmallNumber& out);

// The pool blocks the internal number of n takes: type byte, two headers,
// its digits and the terminator, 7 bytes a block.
inline int small_number_blocks(const SmallNumber& n) {
  return (3 + small_number_digit_count(n)) / block_bytes + 1;
}

// Notes n's block count and the magnitudes that share it at n's scale. A
// block holds 7 bytes: type byte, two headers, the digits and the
// terminator, so digit counts 0-3 take one block, 4-10 two, 11-17 three, 18
// four; the digit count is the larger of the significant digits and the
// scale.
inline void note_number_blocks(int index, const SmallNumber& n) {
  using small_number_detail::powers;
  const int blocks = small_number_blocks(n);
  const int most = std::min(small_number_digits, block_bytes * blocks - 4);
  const int least = std::max(0, block_bytes * blocks - 10);
  const int fewest_digits = n.scale >= least ? 0 : least;
  variables.number_blocks[index] = static_cast<uint8_t>(blocks);
  variables.number_low[index] = fewest_digits == 0 ? 0 : powers[fewest_digits - 1];
  variables.number_high[index] = static_cast<uint64_t>(powers[most]);
}

// replace_small_number when the block count changes: the chain rewritten
// (error 2 when the pool cannot hold it).
void replace_small_number_rewriting(int index, const SmallNumber& n);

// replace_value with the internal number of n, when the entry holds a
// small number of as many pool blocks: only the number beside the chain
// changes (the chain's bytes follow when something reads them). False, and
// nothing changed, when the block count would change.
inline bool replace_small_number_in_place(int index, const SmallNumber& n) {
  if (variables.number_state[index] == number_unknown) return false;
  const uint64_t magnitude =
      n.mantissa < 0 ? 0 - static_cast<uint64_t>(n.mantissa) : static_cast<uint64_t>(n.mantissa);
  if (n.scale != variables.numbers[index].scale || magnitude < variables.number_low[index] ||
      magnitude >= variables.number_high[index]) {
    if (variables.number_blocks[index] != small_number_blocks(n)) return false;
    note_number_blocks(index, n);
  }
  copy_small(variables.numbers[index], n);
  variables.number_state[index] = number_pending;
  return true;
}

// replace_value with the internal number of n (error 2 as there).
inline void replace_small_number(int index, const SmallNumber& n) {
  if (!replace_small_number_in_place(index, n)) replace_small_number_rewriting(index, n);
}

// Copies the stored bytes of the entry in use into out, as stored_value
// does, a block per 8-byte word: out must hold stored_value_limit + 1 +
// stored_value_spill bytes.
inline constexpr int stored_value_spill = 8;
int stored_value_words(int index, uint8_t* out);

// Frees the entry and every block of its chain.
void release_variable(int index);

// Copies the stored bytes of the entry in use (type byte, data, terminator)
// into out, which holds stored_value_limit + 1 bytes; returns the number of
// bytes before the terminator.
int stored_value(int index, uint8_t* out);

// Kind 0 (ALL) always matches; kind 1 (LIKE) when the entry's name matches
// the skeleton ("?" one character or the end of the name, "*" the rest);
// kind 2 (EXCEPT) when it does not.
bool matches_skeleton(int index, int kind, const char* skeleton);

// Takes a skeleton off the value stack for LIKE / EXCEPT: upper-cased, cut
// to 10 characters; error 18 when it is empty. out holds 11 bytes.
void pop_skeleton(char* out);

// Pushes the data item name (upper case) looked up by prefix: 0 the fields
// of the selected work area, of the other one, then the variables; 1 (P.)
// the primary area's fields, then the variables; 2 (S.) the secondary's,
// then the variables; 3 (M.) the variables. U when none has it.
void push_item(const char* name, int prefix);
// Run by the dispatcher for a short literal: when it names the item that the
// next instruction (PUSHNAME) pushes, does both and returns true (leaving
// the machine at the PUSHNAME); otherwise does nothing and returns false.
bool fused_push_name();

// The same for a name written with its prefix ("M.X", "S.NAME", "X"): a
// second character "." splits off the prefix letter M, P or S; any other
// letter there gives U.
void push_item_text(const char* text);
