// The tool's footing on the run-time: date, drives and open files,
// and the reading of field bytes as text, numbers and truth values.
#include <cstring>

#include "core/errors.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "movadb.h"
#include "platform/charset.h"
#include "platform/files.h"
#include "platform/system.h"

namespace movadb {

void set_up_engine() {
  platform::Date d = platform::today();
  set_system_date(d.year, d.month, d.day);
  reset_work_areas();
}

// Splits the path at its last slash: the directory (slash kept, or "." when there is none) is
// mapped to drive letter, and the engine name is letter, colon and base. For example,
// "data/PEOPLE.DBF" with 'A' maps A to "data/" and returns "A:PEOPLE.DBF".
std::string drive_name(const std::string& path, char letter) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = std::string(1, letter) + ":" + base;
  // The engine keeps names in 16 bytes, "X:" included; a DOS name fits.
  if (base.empty() || name.size() >= file_name_size || base.find("..") != std::string::npos)
    throw Failure{path + ": not a DOS file name (at most 8 characters, a point and 3)"};
  platform::map_drive(letter, dir);
  return name;
}

// Converts the text through field_utf8, so trailing blanks are cut before the numbered message is
// built.
std::string engine_message(int number, const std::string& text) {
  // The text may hold bytes of a file (a key expression): shown as UTF-8.
  std::string shown =
      field_utf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  return error_message(number, shown.c_str());
}

// Opens the file in the primary work area, read-only unless writable is true, and turns an engine
// error into a Failure that names the path.
void open_data(const std::string& path, bool writable) {
  WorkArea& wa = areas[area_primary];
  std::string name = drive_name(path, 'A');
  // drive_name has already rejected names of file_name_size bytes or more.
  std::strncpy(wa.file_name, name.c_str(), file_name_size - 1);
  select_area(area_primary);
  try {
    open_data_file(area_primary, nullptr, 0, !writable);
  } catch (const NumberedError& e) {
    throw Failure{path + ": " + engine_message(e.number, e.text)};
  }
}

void close_data() {
  try {
    close_area();
  } catch (const NumberedError& e) {
    throw Failure{engine_message(e.number, e.text)};
  }
}

// Trailing blanks and NUL bytes are cut, a NUL inside the text becomes a space, ASCII bytes are
// kept, and each byte from 0x80 up is read as code page 437 and encoded as UTF-8.
std::string field_utf8(const uint8_t* bytes, int length) {
  int n = length;
  while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == 0)) --n;
  std::string out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    if (b < 0x80) {
      out += b == 0 ? ' ' : static_cast<char>(b);
      continue;
    }
    char utf8[4];
    int k = platform::utf8_encode(platform::cp437_code_point(b), utf8);
    out.append(utf8, static_cast<size_t>(k));
  }
  return out;
}

// True with an empty out for a blank field; false when anything but one sign, digits and one point
// remains. Leading zeros are cut and the decimals kept, so " -007.50 " gives "-7.50", ".5" gives
// "0.5", and "-0.00" loses its sign and gives "0.00".
bool field_number(const uint8_t* bytes, int length, std::string& out) {
  out.clear();
  int i = 0, end = length;
  while (i < end && bytes[i] == ' ') ++i;
  while (end > i && bytes[end - 1] == ' ') --end;
  if (i == end) return true;
  bool negative = false;
  if (bytes[i] == '-' || bytes[i] == '+') negative = bytes[i++] == '-';
  std::string whole, fraction;
  while (i < end && bytes[i] >= '0' && bytes[i] <= '9') whole += static_cast<char>(bytes[i++]);
  bool point = i < end && bytes[i] == '.';
  if (point) ++i;
  while (i < end && bytes[i] >= '0' && bytes[i] <= '9') fraction += static_cast<char>(bytes[i++]);
  if (i != end) return false;
  // No digits at all ("." or "-"): the engine reads zero, as for a blank
  // field, and so does this reader.
  if (whole.empty() && fraction.empty()) return true;
  size_t lead = whole.find_first_not_of('0');
  whole = lead == std::string::npos ? "0" : whole.substr(lead);
  bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  if (negative && !zero) out = "-";
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return true;
}

// Returns 1 for true, 0 for false and -1 for any other byte, such as a blank or "?".
int field_logical(uint8_t b) {
  if (b == 'T' || b == 't' || b == 'Y' || b == 'y') return 1;
  if (b == 'F' || b == 'f' || b == 'N' || b == 'n') return 0;
  return -1;
}

// Drops the directory and the last extension, so "dir/people.dbf" gives "people"; a name whose
// only point comes first, such as ".dbf", is kept whole.
std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace movadb
