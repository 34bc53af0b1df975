// CREATE and MODIFY STRUCTURE: the structure dialogue, a line a field.
//
//   ENTER RECORD STRUCTURE AS FOLLOWS:
//    FIELD   NAME,TYPE,WIDTH,DECIMAL PLACES
//    001     NAME,C,20
//    002     AGE,N,3,0
//    003                       (an empty line ends the structure)
//   INPUT DATA NOW? Y
//
// A field is refused with a message and asked for again when its name is
// not a letter followed by letters, digits or ":" (at most 10), is already
// used, its type is not C, N or L, its width is 0 or above 254 (C) or 120
// (N), its decimals are more than its width allows, or the record would pass
// 1,000 bytes. MODIFY STRUCTURE shows each field of the file in turn: Enter
// keeps it, a new definition replaces it, "-" removes it; more fields may
// follow. Every record is then copied into the new structure, each field
// from the field it was made from (a field kept or redefined keeps its
// data, even under a new name), as COPY moves values: a narrower character
// field is cut, a number that no longer fits shows asterisks. The new file
// is written whole and replaces the old one only once complete; the
// indexes of the work area are built again from their key expressions.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/opcode_handlers.h"
#include "commands/screen/input.h"
#include "commands/screen/interact.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/indexing.h"
#include "database/structure_file.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "values/stack.h"

namespace {

struct StructureDraft {
  FieldDescriptor fields[dbf_max_fields];
  int origin[dbf_max_fields];  // the old field each comes from, -1: new
  int count = 0;
};

void say_line(const char* text) {
  new_line();
  print_text(text);
}

void field_prompt(int number, const char* shown) {
  char text[48];
  std::snprintf(text, sizeof text, " %03d     %s", number, shown);
  new_line();
  print_text(text);
}

// The parts of "name,type,width,decimals" with the blanks around them cut.
int split_parts(const char* line, char parts[4][16]) {
  int n = 0;
  const char* p = line;
  for (;;) {
    while (*p == ' ') ++p;
    const char* end = std::strchr(p, ',');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    while (len > 0 && p[len - 1] == ' ') --len;
    if (n == 4 || len >= sizeof parts[0]) return -1;
    std::memcpy(parts[n], p, len);
    parts[n][len] = 0;
    ++n;
    if (!end) return n;
    p = end + 1;
  }
}

bool good_name(const char* name) {
  if (!std::isalpha(static_cast<unsigned char>(name[0])) || std::strlen(name) > dbf_name_length)
    return false;
  for (const char* c = name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != ':') return false;
  return true;
}

bool number_part(const char* text, int& out) {
  if (!*text) return false;
  for (const char* c = text; *c; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  out = std::atoi(text);
  return std::strlen(text) <= 3;
}

int record_length_of(const StructureDraft& d, int except) {
  int length = 1;
  for (int i = 0; i < d.count; ++i)
    if (i != except) length += d.fields[i].length;
  return length;
}

// A field from its line; nullptr when it is good, else the message.
const char* parse_field(const char* line, const StructureDraft& d, int slot, FieldDescriptor& f) {
  char parts[4][16];
  int n = split_parts(line, parts);
  if (n < 2) return "BAD NAME FIELD";
  for (char* c = parts[0]; *c; ++c)
    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  if (!good_name(parts[0])) return "BAD NAME FIELD";
  for (int i = 0; i < d.count; ++i)
    if (i != slot && std::strncmp(d.fields[i].name, parts[0], dbf_name_length) == 0)
      return "FIELD NAME ALREADY USED";
  f = FieldDescriptor{};
  std::strncpy(f.name, parts[0], dbf_name_length);
  char type = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
  if (std::strlen(parts[1]) != 1 || (type != 'C' && type != 'N' && type != 'L'))
    return "BAD TYPE FIELD";
  f.type = static_cast<uint8_t>(type);
  int width = 1, decimals = 0;
  if (type == 'L') {
    if (n > 2 && (!number_part(parts[2], width) || width != 1)) return "BAD WIDTH FIELD";
    if (n > 3) return "BAD DECIMAL FIELD";
  } else {
    int limit = type == 'N' ? max_numeric_width : max_character_width;
    if (n < 3 || !number_part(parts[2], width) || width == 0 || width > limit)
      return "BAD WIDTH FIELD";
    if (n > 3 &&
        (!number_part(parts[3], decimals) || (type == 'C' && decimals != 0) || decimals > width))
      return "BAD DECIMAL FIELD";
  }
  f.length = static_cast<uint8_t>(width);
  f.decimals = static_cast<uint8_t>(decimals);
  if (record_length_of(d, slot) + width > dbf_max_record_length) return "RECORD TOO LONG";
  return nullptr;
}

// Asks for field slot until a good definition or an empty line (false).
// shown: the field's present definition (MODIFY STRUCTURE), kept on Enter.
bool ask_field(StructureDraft& d, int slot, const char* shown) {
  for (;;) {
    field_prompt(slot + 1, shown);
    const char* line = read_input_line();
    while (*line == ' ') ++line;
    if (*line == 0) return false;
    FieldDescriptor f;
    const char* fault = parse_field(line, d, slot, f);
    if (!fault) {
      d.fields[slot] = f;
      return true;
    }
    say_line(fault);
  }
}

// New fields after the last one until an empty line.
void ask_new_fields(StructureDraft& d) {
  while (d.count < dbf_max_fields) {
    d.origin[d.count] = -1;
    if (!ask_field(d, d.count, "")) return;
    d.count += 1;
  }
}

void show_heading() {
  say_line(" FIELD   NAME,TYPE,WIDTH,DECIMAL PLACES");
}

void describe(const FieldDescriptor& f, char* out, size_t size) {
  char name[dbf_name_length + 1];
  std::snprintf(name, sizeof name, "%s", f.name);
  if (field_type(f) == 'N')
    std::snprintf(out, size, "%s,N,%d,%d", name, f.length, f.decimals);
  else
    std::snprintf(out, size, "%s,%c,%d", name, field_type(f), f.length);
}

// "INPUT DATA NOW?": true for Y.
bool wants_data_now() {
  say_line("INPUT DATA NOW? ");
  uint8_t k = wait_key();
  bool yes = k == 'Y' || k == 'y';
  put_char(yes ? 'Y' : 'N');
  new_line();
  return yes;
}

// Copies every record of the current area into the scratch file under the
// new structure.
void copy_records(const StructureDraft& d) {
  WorkArea& from = current();
  WorkArea& to = areas[area_scratch];
  uint32_t count = record_count(from.header);
  int offsets[dbf_max_fields];
  for (int i = 0; i < d.count; ++i) offsets[i] = field_offset(to.header, i);
  for (uint32_t r = 1; r <= count; ++r) {
    position_record(current_area, r);
    append_blank(area_scratch);
    const uint8_t* src = record_bytes(from);
    uint8_t* dst = record_bytes(to);
    dst[0] = src[0];
    for (int i = 0; i < d.count; ++i) {
      int j = d.origin[i];
      if (j < 0) continue;
      const FieldDescriptor& old = from.header.fields[j];
      move_field(d.fields[i], dst + offsets[i], src + field_offset(from.header, j), old.length);
    }
  }
}

// Every index listed for the area built again from its key expression over
// the new structure (its key may have changed width), the first one then
// opened as the master.
void rebuild_indexes(WorkArea& wa) {
  if (!wa.index_names[0][0]) return;
  char master[file_name_size];
  std::memcpy(master, wa.index_names[0], file_name_size);
  char expression[field_text_size];
  for (int s = 0; s < index_slot_count && wa.index_names[s][0]; ++s) {
    ndx_read_expression(wa.index_names[s], expression);
    std::memcpy(wa.index_names[0], wa.index_names[s], file_name_size);
    build_index(expression);
    std::memcpy(wa.index_names[0], master, file_name_size);
  }
  index_open(wa);
}

}  // namespace

void run_create(bool ask_name) {
  close_area();
  WorkArea& wa = current();
  if (ask_name) {
    new_line();
    print_text("ENTER FILENAME: ");
    push_character(read_input_line());
  }
  take_file_name(kind_data, wa.file_name);
  say_line("ENTER RECORD STRUCTURE AS FOLLOWS:");
  show_heading();
  StructureDraft d;
  ask_new_fields(d);
  new_line();
  if (d.count == 0) {
    wa.file_name[0] = 0;
    return;
  }
  DbfHeader h;
  build_header(h, d.fields, d.count);
  write_empty_file(wa.file_name, h);
  open_data_file(current_area);
  wa.record_number = 0;
  if (wants_data_now()) run_record_command(interact_append);
}

void run_modify_structure() {
  require_open();
  WorkArea& wa = current();
  StructureDraft d;
  const DbfHeader& old = wa.header;
  new_line();
  print_text("MODIFY STRUCTURE OF ");
  print_text(wa.file_name);
  say_line("ENTER KEEPS A FIELD, A NEW DEFINITION REPLACES IT, - REMOVES IT");
  show_heading();
  for (int j = 0; j < field_count(old); ++j) {
    char shown[40];
    describe(old.fields[j], shown, sizeof shown);
    std::strncat(shown, "  ", sizeof shown - std::strlen(shown) - 1);
    d.fields[d.count] = old.fields[j];
    d.fields[d.count].address[0] = d.fields[d.count].address[1] = 0;
    d.origin[d.count] = j;
    d.count += 1;
    for (;;) {
      field_prompt(d.count, shown);
      const char* line = read_input_line();
      while (*line == ' ') ++line;
      if (*line == 0) break;
      if (std::strcmp(line, "-") == 0) {
        d.count -= 1;
        break;
      }
      FieldDescriptor f;
      const char* fault = parse_field(line, d, d.count - 1, f);
      if (!fault) {
        d.fields[d.count - 1] = f;
        break;
      }
      say_line(fault);
    }
  }
  ask_new_fields(d);
  new_line();
  if (d.count == 0) {
    say_line("NO FIELDS: THE STRUCTURE IS KEPT");
    new_line();
    return;
  }
  DbfHeader h;
  build_header(h, d.fields, d.count);

  // The new file is made whole in the scratch area and takes the old one's
  // name only when complete; the old file is closed (written back) first.
  char file_name[file_name_size];
  char index_names[index_slot_count][file_name_size];
  std::memcpy(file_name, wa.file_name, sizeof file_name);
  std::memcpy(index_names, wa.index_names, sizeof index_names);
  WorkArea& s = areas[area_scratch];
  std::memcpy(s.file_name, file_name, sizeof file_name);
  create_scratch_file(h);
  copy_records(d);
  close_area();
  finish_scratch_file();
  std::memcpy(wa.file_name, file_name, sizeof file_name);
  std::memcpy(wa.index_names, index_names, sizeof index_names);
  open_data_file(current_area);
  rebuild_indexes(wa);
  go_top();
}
