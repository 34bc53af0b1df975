// The structure commands: COPY STRUCTURE (122), COPY STRUCTURE EXTENDED
// (43) and CREATE FROM (52). The structure files themselves are
// database/structure_file.cpp's.
#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/indexing.h"
#include "database/structure_file.h"
#include "devices/output.h"
#include "platform/files.h"
#include "values/stack.h"

// 122 COPY STRUCTURE [FIELDS names] TO file: operand = number of names,
// popped above the file name. With no file in use there is no structure to
// copy: error 60 or 61, as every command that needs the file.
void op_copy_structure() {
  require_open();
  int n = interp.operand & 63;
  char names[64][dbf_name_length + 1];
  pop_field_names(n, names);
  WorkArea& s = areas[area_scratch];
  take_file_name(kind_data, s.file_name);
  DbfHeader target;
  target_structure(n, names, target);
  create_scratch_file(target);
  finish_scratch_file();
}

// 43 COPY STRUCTURE EXTENDED TO file: one record per field of the current
// file.
void op_copy_structure_extended() {
  require_open();
  WorkArea& s = areas[area_scratch];
  take_file_name(kind_data, s.file_name);
  DbfHeader target;
  structure_header(target);
  create_scratch_file(target);
  const DbfHeader& from = current().header;
  for (int i = 0; i < field_count(from); ++i) {
    const FieldDescriptor& f = from.fields[i];
    append_blank(area_scratch);
    uint8_t* r = record_bytes(s);
    size_t len = strnlen(f.name, dbf_name_length);
    std::memcpy(r + 1, f.name, len);
    r[11] = static_cast<uint8_t>(field_type(f));
    put_three_digits(r + 12, f.length);
    put_three_digits(r + 15, f.decimals);
  }
  finish_scratch_file();
}

// 52 CREATE file FROM structure file. The stack holds the structure file's
// name above the new file's name. The whole structure is read and checked
// before anything is written, so a refused structure leaves no file; a
// name given twice is refused (error 54) as a file with two fields of one
// name would be.
void op_create_from() {
  close_area();
  WorkArea& s = areas[area_scratch];
  take_file_name(kind_data, s.file_name);
  open_data_file(area_scratch);
  WorkArea& wa = current();
  take_file_name(kind_data, wa.file_name);
  DbfHeader h;
  structure_from_file(area_scratch, h);
  close_data_file(area_scratch);
  write_empty_file(wa.file_name, h);
  open_data_file(current_area);
  wa.record_number = 0;
}
