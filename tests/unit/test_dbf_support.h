// Helpers for the data-file tests: a scratch drive in a temporary folder, a
// writer that lays data files out byte by byte the way another program
// would, and an independent reader of the file bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "database/workarea.h"
#include "platform/files.h"
#include "startup/start.h"
#include "test_error_support.h"
#include "values/stack.h"

namespace dbf_test {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

struct Field {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

inline Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline unsigned u16(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8);
}

// A data file as another program might write it. stored_length < 0 stores
// the true record length; pad_to_block adds the end-of-data mark up to a
// whole block, otherwise one 0x1A byte follows the records (or nothing when
// no_end_mark).
struct Layout {
  std::vector<Field> fields;
  std::vector<std::string> records;  // deletion flag included, full length
  int stored_length = -1;
  int stored_count = -1;
  bool pad_to_block = true;
  bool no_end_mark = false;
  uint8_t date[3] = {1, 2, 85};
};

inline int record_length_of(const std::vector<Field>& fields) {
  int l = 1;
  for (const Field& f : fields) l += f.length;
  return l;
}

inline Bytes layout_bytes(const Layout& lay) {
  Bytes b(521, 0);
  int length = record_length_of(lay.fields);
  b[0] = 2;
  unsigned count = lay.stored_count >= 0 ? lay.stored_count : lay.records.size();
  b[1] = count & 0xFF;
  b[2] = count >> 8;
  b[3] = lay.date[0];
  b[4] = lay.date[1];
  b[5] = lay.date[2];
  int stored = lay.stored_length >= 0 ? lay.stored_length : length;
  b[6] = stored & 0xFF;
  b[7] = stored >> 8;
  size_t k = 0;
  for (const Field& f : lay.fields) {
    size_t at = 8 + 16 * k++;
    for (size_t i = 0; i < f.name.size() && i < 10; ++i) b[at + i] = f.name[i];
    b[at + 11] = f.type;
    b[at + 12] = f.length;
    b[at + 15] = f.decimals;
  }
  if (k < 32)
    b[8 + 16 * k] = 0x0D;
  else
    b[520] = 0x0D;
  for (const std::string& r : lay.records) b.insert(b.end(), r.begin(), r.end());
  if (lay.no_end_mark) return b;
  b.push_back(0x1A);
  if (lay.pad_to_block)
    while (b.size() % 512) b.push_back(0x1A);
  return b;
}

// Reads what a file holds without any of the system's code.
struct Independent {
  Bytes bytes;
  unsigned count = 0, length = 1;
  std::vector<Field> fields;
  std::vector<int> offsets;

  explicit Independent(const Bytes& b) : bytes(b) {
    count = u16(b, 1);
    for (int k = 0; k < 32 && b[8 + 16 * k] != 0x0D; ++k) {
      const uint8_t* d = &b[8 + 16 * k];
      Field f{std::string(reinterpret_cast<const char*>(d),
                          strnlen(reinterpret_cast<const char*>(d), 11)),
              static_cast<char>(d[11]), d[12], d[15]};
      offsets.push_back(static_cast<int>(length));
      length += f.length;
      fields.push_back(f);
    }
  }
  size_t record_at(unsigned n) const { return 521 + size_t{n - 1} * length; }
  std::string field(unsigned n, size_t i) const {
    size_t at = record_at(n) + offsets[i];
    std::string s;
    for (int j = 0; j < fields[i].length; ++j)
      s += at + j < bytes.size() ? static_cast<char>(bytes[at + j]) : '?';
    return s;
  }
};

// A fresh folder mapped as drive A, the default drive, and closed areas.
class ScratchDrive {
 public:
  ScratchDrive() {
    dir_ = fs::temp_directory_path() /
           ("dbf_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    platform::map_drive('A', dir_.string() + "/");
    platform::set_current_drive('A');
    platform::set_current_drive('A');
    reset_work_areas();
    reset_value_stack();
  }
  ~ScratchDrive() {
    reset_work_areas();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path path(const std::string& name) const { return dir_ / name; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path dir_;
};

// Opens A:NAME in area a the way USE does, without the program.
inline void use_file(int a, const std::string& name) {
  select_area(a);
  close_area();
  std::snprintf(areas[a].file_name, file_name_size, "A:%s.DBF", name.c_str());
  try {
    open_data_file(a);
    go_top();
  } catch (const NumberedError& e) {
    ADD_FAILURE() << "opening " << name << ": error " << e.number << " " << e.text;
    throw;
  }
}

// The value a field pushes, as bytes (type letter first).
inline std::string fetched(int a, const char* name) {
  reset_value_stack();
  if (!fetch_field(a, name)) return "<none>";
  int pos = pop_value();
  return std::string(1, type_of(pos)) + value_text(pos);
}

inline std::string shared_dir() {
  if (const char* e = std::getenv("SHARED_DIR"); e && *e) return e;
#ifdef SHARED_DIR
  if (std::string(SHARED_DIR).size() > 0 && fs::exists(SHARED_DIR)) return SHARED_DIR;
#endif
  return "/work/shared";
}

}  // namespace dbf_test
