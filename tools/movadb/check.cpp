// movadb check FILE.DBF [INDEX.NDX ...]: reads a data file and its indexes
// through the engine and reports every problem found, one line each, then a
// summary. It never writes: both kinds of file are opened read-only.
//
// Problems (status 1): a header that does not match the file (records cut
// off, no end-of-data mark), a field table the format does not allow, a
// record with a deletion flag other than " " or "*" or a numeric field that
// is not a number; an index whose header, key or tree is unsound (a page out
// of range or reached twice, keys out of order, a separator that is not the
// largest key under it, leaves at different depths), a key pointing past the
// data, a data record not found by its key.
//
// Notes (status unchanged): facts that dBASE II itself leaves in sound files
// and the engine reads correctly: a stored record length that differs from
// the fields' (the engine computes it), bytes after the end-of-data block,
// index nodes below half full.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "database/index_keys.h"
#include "database/ndx.h"
#include "database/workarea.h"
#include "movadb.h"
#include "platform/files.h"

namespace movadb {
namespace {

// Lines printed per file before the rest are only counted.
constexpr int shown_limit = 100;

struct Report {
  std::string file;
  int problems = 0;

  void line(const std::string& text) const { std::printf("%s: %s\n", file.c_str(), text.c_str()); }
  void problem(const std::string& text) {
    if (problems++ < shown_limit) line(text);
  }
  void note(const std::string& text) const { line("note: " + text); }
  void finish() const {
    if (problems > shown_limit)
      line("... " + std::to_string(problems - shown_limit) + " more problems not shown");
  }
};

long host_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string plural(long n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool valid_name(const FieldDescriptor& f) {
  size_t n = strnlen(f.name, sizeof f.name);
  if (n == 0 || n > static_cast<size_t>(dbf_name_length)) return false;
  if (f.name[0] < 'A' || f.name[0] > 'Z') return false;
  for (size_t i = 1; i < n; ++i) {
    char c = f.name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':')) return false;
  }
  return true;
}

std::string field_label(const FieldDescriptor& f) {
  return field_utf8(reinterpret_cast<const uint8_t*>(f.name),
                    static_cast<int>(strnlen(f.name, sizeof f.name)));
}

// The limits of each field type; a file opened as it stands may break them,
// but then it is not a file dBASE II wrote.
void check_fields(const DbfHeader& h, Report& r) {
  const int k = field_count(h);
  for (int i = 0; i < k; ++i) {
    const FieldDescriptor& f = h.fields[i];
    std::string where = "field " + std::to_string(i + 1) + " " + field_label(f) + ": ";
    if (!valid_name(f)) r.problem(where + "not a valid field name");
    for (int j = 0; j < i; ++j)
      if (std::strncmp(h.fields[j].name, f.name, dbf_name_length) == 0)
        r.problem(where + "same name as field " + std::to_string(j + 1));
    const char t = static_cast<char>(f.type);
    const int w = f.length, d = f.decimals;
    if (t == 'C') {
      if (w < 1 || d != 0)
        r.problem(where + "character field of width " + std::to_string(w) + " with " +
                  std::to_string(d) + " decimals");
    } else if (t == 'N') {
      if (w < 1 || w > 120 || d > w)
        r.problem(where + "numeric field of width " + std::to_string(w) + " with " +
                  std::to_string(d) + " decimals");
    } else if (t == 'L') {
      if (w != 1) r.problem(where + "logical field of width " + std::to_string(w));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", f.type);
      r.problem(where + "unknown field type " + code);
    }
  }
}

// Header against the file: the records it claims and the end-of-data mark.
// Returns the number of records the file holds.
uint32_t check_length(const std::string& path, const DbfHeader& h, Report& r) {
  const long size = host_size(path);
  const uint32_t count = record_count(h);
  const uint32_t length = record_length(h);
  const uint32_t end = end_of_data(h);
  uint32_t held = count;
  if (size < static_cast<long>(end)) {
    held = size <= dbf_header_size ? 0 : static_cast<uint32_t>(size - dbf_header_size) / length;
    r.problem("the header counts " + plural(count, "record") + " but the file (" +
              plural(size, "byte") + ") holds " + std::to_string(held));
    return held;
  }
  if (size == static_cast<long>(end)) {
    r.problem("no end-of-data mark after the last record");
    return held;
  }
  uint8_t mark = 0;
  int handle = platform::file_open(areas[area_primary].file_name, platform::OpenMode::read);
  if (handle >= 0) {
    if (platform::file_seek(handle, end) < 0 || platform::file_read(handle, &mark, 1) != 1)
      mark = 0;
    platform::file_close(handle);
  }
  if (mark != dbf_end_mark) {
    char text[80];
    std::snprintf(text, sizeof text,
                  "no end-of-data mark after the last record (byte 0x%02X at %u)", mark, end);
    r.problem(text);
  }
  const long block_end = (end / dbf_block_size + 1) * long{dbf_block_size};
  if (size > block_end)
    r.note(plural(size - block_end, "byte") + " after the end-of-data block (never read)");
  return held;
}

void check_records(const DbfHeader& h, uint32_t held, Report& r) {
  WorkArea& wa = areas[area_primary];
  const int k = field_count(h);
  std::string number;
  for (uint32_t n = 1; n <= held; ++n) {
    position_record(area_primary, n);
    const uint8_t* rec = record_bytes(wa);
    std::string where = "record " + std::to_string(n) + ": ";
    if (rec[0] != ' ' && rec[0] != dbf_deleted) {
      char text[64];
      std::snprintf(text, sizeof text, "deletion flag is byte 0x%02X, not a blank or *", rec[0]);
      r.problem(where + text);
    }
    int offset = 1;
    for (int i = 0; i < k; ++i) {
      const FieldDescriptor& f = h.fields[i];
      if (f.type == 'N' && !field_number(rec + offset, f.length, number))
        r.problem(where + "field " + field_label(f) + " is not a number: \"" +
                  field_utf8(rec + offset, f.length) + "\"");
      offset += f.length;
    }
  }
}

// ---- indexes ----

IndexTree tree;  // large: kept out of the stack

// A key as readable text: a character key's characters, a numeric key's
// number.
std::string key_text(const IndexTree& t, const uint8_t* key) {
  if (!t.numeric) return "\"" + field_utf8(key, t.key_length) + "\"";
  bool zero = true;
  for (int i = 0; i < ndx_numeric_key_length; ++i) zero = zero && key[i] == 0;
  if (zero) return "0";
  std::string digits;
  for (int i = 1; i < ndx_numeric_key_length; ++i) {
    digits += static_cast<char>('0' + (key[i] >> 4 & 0x0F));
    digits += static_cast<char>('0' + (key[i] & 0x0F));
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int power = (key[0] & 0x7F) - 64;
  std::string text;
  if (power >= 0) {
    while (static_cast<int>(digits.size()) < power + 1) digits += '0';
    text = digits.substr(0, power + 1);
    if (static_cast<int>(digits.size()) > power + 1) text += "." + digits.substr(power + 1);
  } else {
    text = "0." + std::string(static_cast<size_t>(-power - 1), '0') + digits;
  }
  return (key[0] & 0x80 ? "-" : "") + text;
}

std::string pair_text(const IndexTree& t, const uint8_t* item) {
  return "key " + key_text(t, item + 2) + " (record " + std::to_string(item_record_number(item)) +
         ")";
}

struct Walk {
  Walk(IndexTree& tree_, Report& report, uint32_t record_total, long size)
      : t(tree_), r(report), records(record_total), file_size(size) {}
  IndexTree& t;
  Report& r;
  uint32_t records;
  long file_size;
  std::vector<uint8_t> seen = std::vector<uint8_t>(65536, 0);
  std::vector<uint16_t> keys_of;    // keys per record number
  std::vector<std::string> key_of;  // the (first) key of each record
  int leaf_depth = -1;
  uint8_t last[ndx_page_size] = {};
  bool has_last = false;
  uint32_t keys = 0, pages = 0, thin_pages = 0;
  bool sound = true;

  void problem(const std::string& text) {
    sound = false;
    r.problem(text);
  }
};

// Walks the subtree under page; largest receives its largest pair (has
// tells whether it has one). False when the subtree could not be walked.
bool walk(Walk& w, uint16_t page, int depth, uint8_t* largest, bool& has) {
  IndexTree& t = w.t;
  const std::string where = "page " + std::to_string(page) + ": ";
  has = false;
  if (depth > ndx_max_depth) {
    w.problem(where + "deeper than any sound tree (a cycle of pages)");
    return false;
  }
  if (page == 0 || page >= ndx_next_page(t) ||
      static_cast<long>(page) * ndx_page_size >= w.file_size) {
    w.problem(where + "out of range (the file has pages 1 to " +
              std::to_string(std::min<long>(ndx_next_page(t), w.file_size / ndx_page_size) - 1) +
              ")");
    return false;
  }
  if (w.seen[page]) {
    w.problem(where + "reached twice");
    return false;
  }
  w.seen[page] = 1;
  ++w.pages;
  NodeBuffer node;
  try {
    std::memcpy(node.image, node_fetch(t, page)->image, ndx_page_size);
  } catch (const NumberedError&) {
    w.problem(where + "cannot be read as a node (past the end of the file, or more than " +
              std::to_string(t.max_keys) + " keys)");
    return false;
  }
  const int n = node_key_count(&node);
  if (page != ndx_root_page(t) && n < t.max_keys / 2) ++w.thin_pages;
  const int E = t.entry_size;
  if (node_child(t, &node, 0) == 0) {
    if (w.leaf_depth < 0) w.leaf_depth = depth;
    if (depth != w.leaf_depth)
      w.problem(where + "a leaf at depth " + std::to_string(depth) + ", others at depth " +
                std::to_string(w.leaf_depth));
    for (int i = 0; i < n; ++i) {
      const uint8_t* it = node_item(t, &node, i);
      const uint16_t rec = item_record_number(it);
      if (rec > w.records)
        w.problem(where + pair_text(t, it) + " points past the data (" +
                  plural(w.records, "record") + ")");
      else if (rec != 0 && ++w.keys_of[rec] == 2)
        w.problem(where + "record " + std::to_string(rec) + " has more than one key");
      else if (rec != 0)
        w.key_of[rec].assign(reinterpret_cast<const char*>(it + 2), t.key_length);
      if (w.has_last && compare_pairs(t, w.last, it) >= 0)
        w.problem(where + pair_text(t, it) + " out of order after " + pair_text(t, w.last));
      std::memcpy(w.last, it, E);
      w.has_last = true;
      ++w.keys;
    }
    if (n > 0) {
      std::memcpy(largest, node_item(t, &node, n - 1), E);
      has = true;
    }
    return true;
  }
  uint8_t below[ndx_page_size];
  for (int j = 0; j <= n; ++j) {
    const uint16_t c = node_child(t, &node, j);
    bool has_below = false;
    if (c == 0) {
      w.problem(where + "an inner node without child " + std::to_string(j));
      continue;
    }
    if (!walk(w, c, depth + 1, below, has_below)) continue;
    if (j < n) {
      const uint8_t* sep = node_item(t, &node, j);
      if (!has_below || compare_pairs(t, sep, below) != 0)
        w.problem(where + "separator " + pair_text(t, sep) + " is not the largest key of page " +
                  std::to_string(c));
    } else if (has_below) {
      std::memcpy(largest, below, E);
      has = true;
    }
  }
  return true;
}

// Every data record must be found by its own key and record number.
void check_lookups(IndexTree& t, const KeyList& keys, uint32_t held, Report& r) {
  WorkArea& wa = areas[area_primary];
  for (uint32_t n = 1; n <= held; ++n) {
    position_record(area_primary, n);
    const std::string where = "record " + std::to_string(n) + ": ";
    try {
      build_key(wa.header, keys, record_bytes(wa), t.key);
    } catch (const NumberedError& e) {
      r.problem(where + "its key cannot be built: " + engine_message(e.number, e.text));
      continue;
    }
    t.key_text_length = t.key_length;
    t.carry_record = static_cast<uint16_t>(n);
    uint16_t found = 0;
    try {
      found = ndx_search(t);
    } catch (const NumberedError& e) {
      t.carry_record = 0;
      r.problem(where + "search failed: " + engine_message(e.number, e.text));
      return;
    }
    t.carry_record = 0;
    if (found != n) r.problem(where + "key " + key_text(t, t.key) + " is not in the index");
  }
}

// With a key of another length than the index's (the data file's fields
// changed since it was built) no record can be searched for: each record's
// key is compared with the key the index holds for it instead.
void compare_keys(const IndexTree& t, const KeyList& keys, const Walk& w, uint32_t held,
                  Report& r) {
  WorkArea& wa = areas[area_primary];
  uint8_t key[ndx_page_size];
  for (uint32_t n = 1; n <= held && n < w.key_of.size(); ++n) {
    position_record(area_primary, n);
    const std::string where = "record " + std::to_string(n) + ": ";
    try {
      build_key(wa.header, keys, record_bytes(wa), key);
    } catch (const NumberedError& e) {
      r.problem(where + "its key cannot be built: " + engine_message(e.number, e.text));
      continue;
    }
    IndexTree data_side;
    data_side.key_length = keys.length;
    data_side.numeric = keys.numeric_width != 0;
    const std::string mine = key_text(data_side, key);
    if (w.key_of[n].empty())
      r.problem(where + "key " + mine + " is not in the index");
    else
      r.problem(where + "key " + mine + ", the index holds " +
                key_text(t, reinterpret_cast<const uint8_t*>(w.key_of[n].data())));
  }
}

void check_index(const std::string& path, char letter, uint32_t held, Report& r) {
  IndexTree& t = tree;
  std::string name;
  try {
    name = drive_name(path, letter);
    ndx_open(t, name.c_str(), true);
  } catch (const Failure& f) {
    r.problem(f.message);
    return;
  } catch (const NumberedError& e) {
    r.problem("cannot be used: " + engine_message(e.number, e.text));
    return;
  }
  char text[field_text_size];
  ndx_expression(t, text);
  const std::string expression =
      field_utf8(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
  KeyList keys;
  bool key_usable = true;
  try {
    compile_key(areas[area_primary].header, text, keys);
  } catch (const NumberedError& e) {
    key_usable = false;
    r.problem("key " + expression +
              " does not fit the data file: " + engine_message(e.number, e.text));
  }
  const bool same_form =
      key_usable && keys.length == t.key_length && (keys.numeric_width != 0) == t.numeric;
  if (key_usable && !same_form)
    r.problem("key " + expression + " gives " + plural(keys.length, "byte") +
              (keys.numeric_width ? " (numeric)" : "") + " but the index holds " +
              plural(t.key_length, "byte") + (t.numeric ? " (numeric)" : "") +
              ": built for other fields");
  const uint32_t records = record_count(areas[area_primary].header);
  Walk w(t, r, records, host_size(platform::host_path(name)));
  w.keys_of.assign(records + 1, 0);
  w.key_of.assign(records + 1, std::string());
  const uint16_t root = ndx_root_page(t);
  uint8_t largest[ndx_page_size];
  bool has = false;
  if (root != 0) walk(w, root, 1, largest, has);
  r.line("key " + expression + ", " + plural(w.keys, "key") + " in " + plural(w.pages, "page") +
         (w.leaf_depth > 0 ? ", " + plural(w.leaf_depth, "level") : ""));
  if (w.thin_pages)
    r.note(plural(w.thin_pages, "page") + " below half full (" + std::to_string(t.max_keys / 2) +
           " keys)");
  if (w.sound && w.keys != records)
    r.problem(plural(w.keys, "key") + " for " + plural(records, "record") + " in the data file");
  if (same_form && w.sound)
    check_lookups(t, keys, held, r);
  else if (key_usable && !same_form)
    compare_keys(t, keys, w, held, r);
  ndx_abandon(t);
}

}  // namespace

int command_check(const std::vector<std::string>& args) {
  if (args.empty()) throw Failure{"check needs a data file"};
  if (args.size() > 1 + 25) throw Failure{"check takes at most 25 index files"};
  const std::string& data = args[0];
  open_data(data, false);
  Report dr{data};
  const DbfHeader& h = areas[area_primary].header;
  uint8_t raw[8] = {};
  int handle = platform::file_open(areas[area_primary].file_name, platform::OpenMode::read);
  if (handle >= 0) {
    platform::file_read(handle, raw, sizeof raw);
    platform::file_close(handle);
  }
  dr.line(plural(record_count(h), "record") + " of " + plural(record_length(h), "byte") + ", " +
          plural(field_count(h), "field"));
  if (get_u16(raw + 6) != record_length(h))
    dr.note("the header stores a record length of " + std::to_string(get_u16(raw + 6)) +
            "; the fields make " + std::to_string(record_length(h)) + " (used)");
  check_fields(h, dr);
  const uint32_t held = check_length(data, h, dr);
  check_records(h, held, dr);
  dr.finish();
  int problems = dr.problems;
  for (size_t i = 1; i < args.size(); ++i) {
    Report ir{args[i]};
    check_index(args[i], static_cast<char>('B' + (i - 1)), held, ir);
    ir.finish();
    problems += ir.problems;
  }
  close_data();
  if (problems == 0) {
    std::printf("no problems found\n");
    return status_ok;
  }
  std::printf("%s found\n", plural(problems, "problem").c_str());
  return status_problems;
}

}  // namespace movadb
