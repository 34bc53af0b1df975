// The memory-variable commands: the push of a data item by name, STORE,
// RELEASE, SAVE TO, RESTORE FROM and DISPLAY MEMORY.
#include "memvars/variables.h"

#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "devices/output.h"
#include "memvars/memfile.h"
#include "memvars/packed.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "values/decimal.h"
#include "values/operator_codes.h"
#include "values/stack.h"

namespace {

// Closes a file left open by an error on the way out (the close that ends
// a command normally is checked by the command itself).
struct OpenFile {
  int handle;
  explicit OpenFile(int h) : handle(h) {}
  ~OpenFile() {
    if (handle >= 0) platform::file_close(handle);
  }
  int release() {
    int h = handle;
    handle = -1;
    return h;
  }
};

// Output in whole 512-byte blocks: each block is written as it fills; the
// last one is written whole, zero-filled after its last byte.
struct BlockWriter {
  int handle;
  const std::string& file;
  uint8_t block[memory_block_size];
  int used = 0;

  BlockWriter(int h, const std::string& name) : handle(h), file(name) {}
  void flush() {
    if (used == 0) return;
    std::memset(block + used, 0, memory_block_size - used);
    if (platform::file_write(handle, block, memory_block_size) != memory_block_size)
      raise_error(err_write, file);
    used = 0;
  }
  void put(uint8_t b) {
    block[used++] = b;
    if (used == memory_block_size) flush();
  }
};

// Input through one 512-byte block. A file that ends before its end marker,
// or that holds an entry of an unknown type, is refused with error 51 rather
// than read on into whatever follows: nothing past the file's last byte is
// ever taken as data.
struct BlockReader {
  int handle;
  const std::string& file;
  uint8_t block[memory_block_size];
  int pos = 0, count = 0;

  BlockReader(int h, const std::string& name) : handle(h), file(name) {}
  uint8_t next() {
    if (pos == count) {
      long n = platform::file_read(handle, block, memory_block_size);
      if (n <= 0) damaged();  // -1 a failed read, 0 the end of the file
      count = static_cast<int>(n);
      pos = 0;
    }
    return block[pos++];
  }
  void skip(int n) {
    while (n-- > 0) next();
  }
  [[noreturn]] void damaged() { raise_error(err_read, file); }
};

void write_entry(BlockWriter& w, int index) {
  uint8_t value[stored_value_limit + 1];
  int len = stored_value(index, value);
  uint8_t type = value[0];
  if (type != type_internal_number && type != 'C' && type != 'L')
    return;  // no other type is ever stored

  const char* name = variables.entries[index].name;
  for (int i = 0; i <= variable_name_length; ++i)
    w.put(i < static_cast<int>(std::strlen(name)) ? name[i] : 0);
  w.put(static_cast<uint8_t>(type | 0x80));
  if (type == type_internal_number) {
    // Packed through the value stack, where the number routines read.
    for (int i = 0; i <= len; ++i) push_byte(value[i]);
    vstack.operand_a = pop_value();
    uint8_t packed[packed_size];
    int dec = pack_number(packed);
    int e = packed[0] & 0x7F;
    int width = e >= 0x40 ? e - 0x3D + dec : dec + 3;
    w.put(static_cast<uint8_t>(width > 10 ? width : 10));
    w.put(0x00);
    w.put(0x64);
    w.put(static_cast<uint8_t>(dec));
    for (uint8_t b : packed) w.put(b);
  } else if (type == 'C') {
    int chars = len - 1;
    w.put(static_cast<uint8_t>(chars));
    w.put(0x00);
    w.put(0x64);
    w.put(0);
    w.put(static_cast<uint8_t>(chars));
    for (int i = 1; i < len; ++i) w.put(value[i] == 0xFF ? 0 : value[i]);
  } else {
    w.put(0);
    w.put(0x00);
    w.put(0x64);
    w.put(0);
    w.put(len > 1 && is_true(value[1]) ? 0xFF : 0x00);
  }
}

// Reads one entry after its first name byte and stores it.
void restore_entry(BlockReader& r, uint8_t first) {
  char name[variable_name_length + 1];
  name[0] = static_cast<char>(first);
  for (int i = 1; i < variable_name_length; ++i) name[i] = static_cast<char>(r.next());
  name[variable_name_length] = 0;
  r.next();  // the 11th name byte, always 0x00
  uint8_t type = r.next() & 0x7F;
  r.skip(3);  // width, 0x00 0x64
  uint8_t dec = r.next();
  if (type == 'N') {
    uint8_t packed[packed_size];
    for (uint8_t& b : packed) b = r.next();
    if (!packed_is_valid(packed, dec)) r.damaged();
    unpack_number(packed, dec);
  } else if (type == 'C') {
    int len = r.next();
    push_byte('C');
    for (int i = 0; i < len; ++i) {
      uint8_t c = r.next();
      push_byte(c == 0 ? 0xFF : c);
    }
    end_value();
  } else if (type == 'L') {
    push_logical(r.next() != 0);
  } else {
    r.damaged();
  }
  store_variable(pop_value(), name);
}

}  // namespace

// 100: SAVE TO file [ALL LIKE / EXCEPT skeleton].
void op_save() {
  int kind = interp.operand;
  std::string file = make_file_name(pop_name(), ".MEM");
  // The skeleton is checked before the file is created, so that an empty
  // skeleton (error 18) does not first wipe out an existing memory file.
  char skeleton[variable_name_length + 1] = {};
  if (kind == 1 || kind == 2) pop_skeleton(skeleton);
  // The new file replaces the name: never a data, index or alternate file
  // in use.
  if (name_in_use(file.c_str())) raise_error(err_file_in_use, file);
  // Written whole under a temporary name: a memory file already there stays
  // as it was until the new one is complete.
  WholeFile whole(file.c_str());
  int handle = platform::file_create(whole.temp);
  if (handle < 0) raise_error(err_create, file);
  OpenFile open_file(handle);
  BlockWriter w{handle, file};
  for (int i = 0; i < variable_slots; ++i)
    if (entry_in_use(i) && matches_skeleton(i, kind, skeleton)) write_entry(w, i);
  w.put(memory_file_end);
  w.flush();
  if (platform::file_close(open_file.release()) < 0) raise_error(err_close, file);
  whole.commit();
}

// 96: RESTORE FROM file [ADDITIVE].
void op_restore() {
  if (interp.operand == 0) clear_variables();
  std::string file = make_file_name(pop_name(), ".MEM", true);
  if (file.size() == 3 && (file[2] == empty_name_marker || file[2] == '.')) return;
  int handle = platform::file_open(file, platform::OpenMode::read);
  if (handle < 0) raise_error(err_open, file);
  OpenFile open_file(handle);
  BlockReader r{handle, file};
  for (uint8_t b = r.next(); b != memory_file_end; b = r.next()) restore_entry(r, b);
  if (platform::file_close(open_file.release()) < 0) raise_error(err_close, file);
}

void display_memory() {
  new_line();
  int count = 0, bytes = 0;
  for (int i = 0; i < variable_slots; ++i) {
    if (!entry_in_use(i)) continue;
    ++count;
    const char* name = variables.entries[i].name;
    print_text(name);
    print_spaces(12 - static_cast<int>(std::strlen(name)));
    uint8_t value[stored_value_limit + 1];
    int len = stored_value(i, value);
    put_char('(');
    put_char(value[0] & 0x7F);
    print_text(")  ");
    switch (value[0] & 0x7F) {
      case 'N': {
        for (int j = 0; j <= len; ++j) push_byte(value[j]);
        vstack.operand_a = pop_value();
        char text[digit_buffer_size + 3];
        number_text(text);
        print_text(text);
        bytes += 7;
        break;
      }
      case 'L':
        print_logical(len > 1 ? value[1] : 'F');
        bytes += 2;
        break;
      default:
        for (int j = 1; j < len; ++j) put_char(value[j]);
        bytes += len;  // the characters and one more
        break;
    }
    new_line();
  }
  print_text("  ** Total **   ");
  print_text(zero_padded(count, 2));
  print_text(" Variables Used  ");
  print_text(zero_padded(bytes, 5));
  print_text(" Bytes Used");
}

// 104: DISPLAY MEMORY.
void op_display_memory() {
  display_memory();
}

// 6: pop a name, push the value of that field or variable.
void op_push_name() {
  int pos = pop_value();
  char name[variable_name_length + 1];
  copy_name(value_text(pos), name);
  push_item(name, interp.operand);
}

// A short name followed by PUSHNAME, as every use of a variable or field by
// name is compiled, run by the dispatcher as the one instruction it amounts
// to: the name goes to the lookup without being pushed and popped. Only when
// the next instruction lies in the same code page, and only when the name's
// own push could not have met the end of the stack (else the two run apart,
// so that the same error comes at the same instruction).
bool fused_push_name() {
  const uint16_t v = interp.operand;
  if ((v & short_logical_flag) || (interp.counter & 511) == 511 ||
      interp.ip[0] != opcode_PUSHNAME || vstack.top + 4 >= vstack.low_limit)
    return false;
  char name[3];
  short_literal_text(v, name);
  // Now at the PUSHNAME, exactly as the dispatcher would have left it.
  interp.counter += 1;
  interp.opcode = interp.ip[0];
  interp.operand = get_u16(interp.ip + 1);
  interp.ip += 3;
  push_item(name, interp.operand);
  return true;
}

// 9: STORE value TO names: the value stays intact in the stack area while
// the names below it are popped.
void op_store() {
  int value = pop_value();
  for (int i = 0; i < interp.operand; ++i) {
    // A count past the names on the stack would pop the stack's floor again
    // and again (up to 65,535 stores a STORE): a damaged program, which no
    // compiler writes.
    if (vstack.top == 0) raise_error(err_bad_dcode);
    store_variable(value, pop_name());
  }
}

// 50: RELEASE ALL [LIKE / EXCEPT skeleton].
void op_release_all() {
  int kind = interp.operand;
  char skeleton[variable_name_length + 1] = {};
  if (kind == 1 || kind == 2) pop_skeleton(skeleton);
  for (int i = 0; i < variable_slots; ++i)
    if (entry_in_use(i) && matches_skeleton(i, kind, skeleton)) release_variable(i);
}

// 51: RELEASE names; a name that is no variable is ignored.
void op_release() {
  for (int i = 0; i < interp.operand; ++i) {
    char* name = pop_name();
    upper_case(name);
    int index = find_variable(name);
    if (index >= 0) release_variable(index);
  }
}
