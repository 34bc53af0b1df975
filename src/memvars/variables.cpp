// The memory variable table: STORE, RELEASE and the push of a data item by
// name.
#include "memvars/variables.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/opcodes.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/stack.h"

VariableTable variables;

namespace {

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The lowest free block at or above from, or -1.
int next_free_block(int from) {
  for (int i = from; i < pool_blocks; ++i)
    if (variables.blocks[i].next == free_block) return i;
  return -1;
}

// Writes len bytes and the terminator into a chain; the caller has checked
// that len / 7 + 1 blocks are free. Returns the first block. Every block from
// lowest_free up to the last one taken is in use afterwards.
uint16_t write_chain(const uint8_t* bytes, int len) {
  int block = next_free_block(variables.lowest_free);
  const int first = block;
  int taken = 1;
  // Whole blocks while the terminator is still to come in a later one.
  for (; len >= block_bytes; len -= block_bytes, bytes += block_bytes) {
    std::memcpy(variables.blocks[block].bytes, bytes, block_bytes);
    int next = next_free_block(block + 1);
    variables.blocks[block].next = static_cast<uint16_t>(next);
    block = next;
    ++taken;
  }
  uint8_t* last = variables.blocks[block].bytes;
  std::memcpy(last, bytes, len);
  last[len] = 0;
  variables.blocks[block].next = chain_end;
  variables.free_blocks -= taken;
  variables.lowest_free = block + 1;
  return static_cast<uint16_t>(first);
}

// Blocks a value of len bytes (type byte and data) takes with its terminator.
int blocks_for(int len) {
  return len / block_bytes + 1;
}

// Writes len bytes and the terminator over the entry's chain, which has
// exactly blocks_for(len) blocks.
void overwrite_chain(int index, const uint8_t* bytes, int len) {
  int block = variables.entries[index].first_block;
  // The callers know the chain has the blocks; a chain that ended early
  // would be a fault of theirs, and is never written past.
  for (; len >= block_bytes && block < pool_blocks; len -= block_bytes, bytes += block_bytes) {
    std::memcpy(variables.blocks[block].bytes, bytes, block_bytes);
    block = variables.blocks[block].next;
  }
  if (block >= pool_blocks) return;
  std::memcpy(variables.blocks[block].bytes, bytes, len);
  variables.blocks[block].bytes[len] = 0;
}

// Brings the chain of a number kept beside it up to date.
void write_back(int index) {
  if (variables.number_state[index] != number_pending) return;
  uint8_t bytes[1 + 2 + small_number_digits + 1];
  bytes[0] = type_internal_number;
  const int len = 1 + write_small_number(variables.numbers[index], bytes + 1);
  overwrite_chain(index, bytes, len);
  variables.number_state[index] = number_written;
}

// Hash of a name of at most 10 characters.
unsigned name_hash(const char* name, int len) {
  unsigned h = 2166136261u;
  for (int i = 0; i < len; ++i) h = (h ^ static_cast<uint8_t>(name[i])) * 16777619u;
  return h ^ (h >> 13);
}

void index_entry(int index) {
  const char* name = variables.entries[index].name;
  unsigned slot = name_hash(name, static_cast<int>(std::strlen(name)));
  for (;; ++slot) {
    uint8_t& s = variables.by_hash[slot % name_index_slots];
    if (s == 0) {
      s = static_cast<uint8_t>(index + 1);
      return;
    }
  }
}

void rebuild_name_index() {
  std::memset(variables.by_hash, 0, sizeof variables.by_hash);
  for (int i = 0; i < variable_slots; ++i)
    if (entry_in_use(i)) index_entry(i);
}

}  // namespace

void copy_name(const char* text, char* out) {
  int n = 0;
  for (; n < variable_name_length && text[n]; ++n) {
    char c = text[n];
    out[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out[n] = 0;
}

void clear_variables() {
  for (VariableEntry& e : variables.entries) {
    e.name[0] = 0;
    e.first_block = free_entry;
  }
  for (PoolBlock& b : variables.blocks) b.next = free_block;
  variables.free_blocks = pool_blocks;
  variables.lowest_free = 0;
  std::memset(variables.by_hash, 0, sizeof variables.by_hash);
  std::memset(variables.number_state, number_unknown, sizeof variables.number_state);
}

namespace {

// Equal names: len bytes and the stored name's terminator after them (an
// inline loop; a library call costs more than these few bytes).
inline bool same_name(const char* stored, const char* name, int len) {
  for (int i = 0; i < len; ++i)
    if (stored[i] != name[i]) return false;
  return stored[len] == 0;
}

}  // namespace

int find_variable(char* name) {
  int len = 0;
  while (len < variable_name_length && name[len]) ++len;
  name[len] = 0;
  for (unsigned slot = name_hash(name, len);; ++slot) {
    int s = variables.by_hash[slot % name_index_slots];
    if (s == 0) return -1;
    if (same_name(variables.entries[s - 1].name, name, len)) return s - 1;
  }
}

int stored_value(int index, uint8_t* out) {
  write_back(index);
  int len = 0;
  int block = variables.entries[index].first_block;
  // The chain length is bounded by the pool: a damaged link cannot make this
  // run past out.
  for (int hops = 0; block < pool_blocks && hops < pool_blocks; ++hops) {
    const PoolBlock& b = variables.blocks[block];
    const int n = std::min(block_bytes, stored_value_limit - len);
    for (int i = 0; i < n; ++i) {
      if (b.bytes[i] == 0) {
        out[len] = 0;
        return len;
      }
      out[len++] = b.bytes[i];
    }
    if (len == stored_value_limit) break;
    block = b.next;
  }
  out[len] = 0;
  return len;
}

namespace {

// Copies a block's seven bytes into out as one 8-byte word (a zero after
// them) and returns the position of the first zero byte: the terminator's,
// or 7 when it lies in a later block.
inline int copy_block_word(const PoolBlock& b, uint8_t* out) {
  static_assert(block_bytes == 7 && sizeof(PoolBlock) >= 8);
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  uint64_t w;
  std::memcpy(&w, &b, 8);
  w &= 0x00FFFFFFFFFFFFFFULL;
  std::memcpy(out, &w, 8);
  return __builtin_ctzll((w - ones) & ~w & highs) / 8;
}

}  // namespace

int stored_value_words(int index, uint8_t* out) {
  write_back(index);
  int len = 0;
  int block = variables.entries[index].first_block;
  for (int hops = 0; block < pool_blocks && hops < pool_blocks; ++hops) {
    const PoolBlock& b = variables.blocks[block];
    const int first = copy_block_word(b, out + len);
    if (len + first >= stored_value_limit) {
      len = stored_value_limit;
      break;
    }
    len += first;
    if (first < block_bytes) return len;
    block = b.next;
  }
  out[len] = 0;
  return len;
}

namespace {

// A value of at most this many bytes with its terminator can be a small
// number.
constexpr int small_chain_bytes = 4 * block_bytes;

// stored_value_words for a value of at most small_chain_bytes bytes with its
// terminator; false (out then undefined) for a longer one. out holds
// small_chain_bytes + stored_value_spill bytes.
bool stored_small_value(int index, uint8_t* out) {
  int block = variables.entries[index].first_block;
  for (int len = 0; len < small_chain_bytes && block < pool_blocks; len += block_bytes) {
    const PoolBlock& b = variables.blocks[block];
    if (copy_block_word(b, out + len) < block_bytes) return true;  // the terminator is here
    block = b.next;
  }
  return false;
}

}  // namespace

bool variable_small_number(int index, SmallNumber& out) {
  if (variables.number_state[index] != number_unknown) {
    copy_small(out, variables.numbers[index]);
    return true;
  }
  uint8_t bytes[small_chain_bytes + stored_value_spill];
  if (!stored_small_value(index, bytes) || bytes[0] != type_internal_number ||
      !read_small_number(bytes + 1, out))
    return false;
  // A canonical number reads back to the same bytes: it can be kept.
  copy_small(variables.numbers[index], out);
  variables.number_state[index] = number_written;
  note_number_blocks(index, out);
  return true;
}

void replace_small_number_rewriting(int index, const SmallNumber& n) {
  uint8_t bytes[1 + 2 + small_number_digits + 1];
  bytes[0] = type_internal_number;
  const int len = 1 + write_small_number(n, bytes + 1);
  replace_value(index, bytes, len);
  copy_small(variables.numbers[index], n);
  variables.number_state[index] = number_written;
  note_number_blocks(index, n);
}

void push_variable(char* name) {
  int index = find_variable(name);
  if (index < 0) {
    push_undefined();
    return;
  }
  if (vstack.top + stored_value_limit + 1 >= vstack.low_limit) {
    // Near the end of the stack: byte by byte, so that the value stack error
    // comes exactly when the value does not fit.
    uint8_t bytes[stored_value_limit + 1];
    int len = stored_value(index, bytes);
    for (int i = 0; i < len; ++i) push_byte(bytes[i]);
    end_value();
    return;
  }
  // Straight from the chain onto the stack, a block per word when there is
  // room for the word copy's spill.
  uint8_t* const start = vstack.area + vstack.top + 1;
  int len = vstack.top + stored_value_limit + 1 + stored_value_spill < vstack.low_limit
                ? stored_value_words(index, start)
                : stored_value(index, start);
  vstack.top += len + 1;
}

namespace {

// Gives the entry's blocks back to the pool and marks the entry free; the
// name index is left alone (the caller rebuilds it or reuses the entry).
void free_chain(int index) {
  VariableEntry& e = variables.entries[index];
  int block = e.first_block;
  e.first_block = free_entry;
  variables.number_state[index] = number_unknown;
  for (int hops = 0; block < pool_blocks && hops < pool_blocks; ++hops) {
    int next = variables.blocks[block].next;
    variables.blocks[block].next = free_block;
    ++variables.free_blocks;
    if (block < variables.lowest_free) variables.lowest_free = block;
    block = next;
  }
}

// The number of blocks in the entry's chain, counted up to at most.
int chain_blocks(int index, int at_most) {
  int count = 0;
  for (int block = variables.entries[index].first_block; block < pool_blocks && count < at_most;
       block = variables.blocks[block].next)
    ++count;
  return count;
}

}  // namespace

void release_variable(int index) {
  free_chain(index);
  rebuild_name_index();
}

int variable_name_fault(const char* name) {
  bool valid = is_letter(name[0]);
  for (const char* p = name + 1; valid && *p; ++p)
    valid = is_letter(*p) || is_digit(*p) || *p == ':';
  if (!valid) return err_bad_variable_name;
  if (name[1] == 0 && std::strchr("TYNF", name[0])) return err_reserved_name;
  return 0;
}

void store_variable(int data_pos, char* name) {
  char type = type_of(data_pos);
  if (type == 'U' || type == 'X') raise_error(err_syntax_or_type);
  upper_case(name);
  switch (variable_name_fault(name)) {
    case err_bad_variable_name:
      raise_error(err_bad_variable_name, name);
    case err_reserved_name:
      raise_error(err_reserved_name);
    default:
      break;
  }

  // The bytes to store: the type byte and the data, at most 255 of them.
  uint8_t converted[stored_value_limit + 1];
  const uint8_t* bytes = value_data(data_pos - 1);
  int len;
  if (type_byte(data_pos) == 0x4E) {
    // A numeric field's text: stored as an internal number.
    NumberOperand& r = number_operand[0];
    r.source = data_pos;
    parse_number(0);
    converted[0] = type_internal_number;
    converted[1] = static_cast<uint8_t>(0x80 | r.negative | r.dec_digits);
    converted[2] = static_cast<uint8_t>(0x80 | r.is_zero | r.int_digits);
    len = 3;
    for (const char* d = r.digits; *d && len < stored_value_limit; ++d)
      converted[len++] = static_cast<uint8_t>(*d);
    bytes = converted;
  } else {
    len = 1 + static_cast<int>(std::strlen(value_text(data_pos)));
    if (len > stored_value_limit) len = stored_value_limit;
  }

  int index = find_variable(name);
  if (index >= 0) {
    replace_value(index, bytes, len);
    return;
  }
  for (int i = 0; i < variable_slots && index < 0; ++i)
    if (!entry_in_use(i)) index = i;
  if (index < 0) raise_error(err_too_many_variables, name);
  // Checked before anything is written, so that an exhausted pool never
  // leaves a half-written chain behind (the abort lists the variables).
  if (variables.free_blocks < len / block_bytes + 1) raise_error(err_no_variable_space);
  std::strncpy(variables.entries[index].name, name, variable_name_length + 1);  // zero-padded
  variables.number_state[index] = number_unknown;
  variables.entries[index].first_block = write_chain(bytes, len);
  index_entry(index);
}

void replace_value(int index, const uint8_t* bytes, int len) {
  variables.number_state[index] = number_unknown;
  const int needed = blocks_for(len);
  if (chain_blocks(index, needed + 1) == needed) {
    // As many blocks as before: written over the old chain. Which blocks
    // hold a value is never seen, only how many are free.
    overwrite_chain(index, bytes, len);
    return;
  }
  // The entry keeps its slot and its place in the name index.
  free_chain(index);
  if (variables.free_blocks < needed) {
    rebuild_name_index();  // the replaced variable is gone
    raise_error(err_no_variable_space);
  }
  variables.entries[index].first_block = write_chain(bytes, len);
}

bool matches_skeleton(int index, int kind, const char* skeleton) {
  if (kind != 1 && kind != 2) return true;  // ALL (no compiler writes other kinds)
  char pattern[variable_name_length + 1] = {};
  for (int i = 0; i < variable_name_length && skeleton[i]; ++i) {
    if (skeleton[i] == '*') {
      for (int j = i; j < variable_name_length; ++j) pattern[j] = '?';
      break;
    }
    pattern[i] = skeleton[i];
  }
  char name[variable_name_length + 1] = {};
  std::strncpy(name, variables.entries[index].name, variable_name_length);
  bool match = true;
  for (int i = 0; i < variable_name_length && match; ++i)
    match = pattern[i] == '?' || pattern[i] == name[i];
  return kind == 1 ? match : !match;
}

void pop_skeleton(char* out) {
  copy_name(pop_name(), out);
  if (out[0] == 0) raise_error(err_null_skeleton);
}

namespace {

// push_item for a name already upper-cased and cut to 10 characters.
void push_item_key(char* key, int prefix) {
  int tried[2];
  const int count = field_areas_first(prefix, tried);
  if (count < 0) {
    push_undefined();
    return;
  }
  for (int i = 0; i < count; ++i)
    if (fetch_field(tried[i], key)) return;
  push_variable(key);
}

}  // namespace

int field_areas_first(int prefix, int tried[2]) {
  switch (prefix) {
    case 0:
      tried[0] = current_area;
      tried[1] = 1 - current_area;
      return 2;
    case 1:
    case 2:
      tried[0] = prefix - 1;
      return 1;
    case 3:
      return 0;
    default:
      return -1;
  }
}

void push_item(const char* name, int prefix) {
  char key[variable_name_length + 1];
  copy_name(name, key);
  push_item_key(key, prefix);
}

void push_item_text(const char* text) {
  if (text[0] != 0 && text[1] == '.') {
    switch (text[0]) {
      case 'M':
      case 'm':
        push_item(text + 2, 3);
        return;
      case 'P':
      case 'p':
        push_item(text + 2, 1);
        return;
      case 'S':
      case 's':
        push_item(text + 2, 2);
        return;
      default:
        push_undefined();
        return;
    }
  }
  push_item(text, 0);
}
