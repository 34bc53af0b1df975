#include "forms/get_list.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "forms/say.h"
#include "memvars/variables.h"
#include "values/decimal.h"

namespace {

// Every text of an entry is at most as long as the stack area, so the
// entry is built here first and then copied below the list in one piece
// (the value it is built from lies in the area too, above the stack top).
uint8_t entry[4 * value_stack_size];

// The widest numeric field an entry can describe: its width + 1 is one
// byte that must not be 0.
constexpr int max_numeric_width = 254;

struct Parts {
  int kind = get_kind_plain;
  const char* bare = nullptr;  // the name without its prefix
  bool is_field = false;
};

uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// The name in capitals (in place) and its prefix; false for a prefix other
// than M., P. and S.
bool name_parts(char* name, Parts& p) {
  for (char* c = name; *c; ++c) *c = static_cast<char>(upper(static_cast<uint8_t>(*c)));
  p.bare = name;
  if (name[0] == 0 || name[1] != '.') return true;
  p.bare = name + 2;
  switch (name[0]) {
    case 'M':
      p.kind = get_kind_memory;
      return true;
    case 'P':
      p.kind = get_kind_primary;
      return true;
    case 'S':
      p.kind = get_kind_secondary;
      return true;
    default:
      return false;
  }
}

// Resolves the prefix and pushes the value the name stands for (U when an
// unknown prefix or nothing of that name).
Parts fetch_named(char* name) {
  Parts p;
  if (!name_parts(name, p)) {
    push_undefined();
    return p;
  }
  char key[variable_name_length + 1];
  std::strncpy(key, p.bare, variable_name_length);
  key[variable_name_length] = 0;
  if (p.kind == get_kind_plain)
    p.is_field = fetch_field(current_area, p.bare) || fetch_field(1 - current_area, p.bare);
  else if (p.kind != get_kind_memory)
    p.is_field = fetch_field(p.kind - get_kind_primary, p.bare);
  if (!p.is_field) push_variable(key);
  return p;
}

int count_decimals(const char* text) {
  const char* point = std::strchr(text, '.');
  return point ? static_cast<int>(std::strlen(point + 1)) : 0;
}

// A number's displayed text, width and decimals (formatted, or a field's
// stored text when there is no picture).
struct Numeric {
  char text[fixed_text_size > number_text_size ? fixed_text_size : number_text_size];
  int width = 0, decimals = 0;
};

void numeric_field(int pos, const Parts& parts, const char* picture, Numeric& n) {
  vstack.operand_a = pos;
  char natural[number_text_size];
  if (is_internal_number())
    number_text(natural);
  else
    std::strcpy(natural, value_text(pos));
  bool as_stored = false;
  if (picture) {
    n.width = static_cast<int>(std::strlen(picture));
    n.decimals = count_decimals(picture);
  } else if (parts.is_field) {
    n.width = output.last_field_width;
    n.decimals = output.last_field_decimals;
    as_stored = true;
  } else {
    n.width = std::max(10, static_cast<int>(std::strlen(natural)) + 1);
    n.decimals = count_decimals(natural);
  }
  if (n.width > max_numeric_width) {
    n.width = max_numeric_width;
    as_stored = false;
  }
  n.decimals = std::min(n.decimals, n.width);
  if (as_stored)
    std::strcpy(n.text, natural);
  else
    format_fixed(n.width, n.decimals, n.text);
}

// Checks that a field of width characters from the @ position lies within
// the screen; returns the position as row and column on the screen.
void place_field(int width, int& row, int& col) {
  long start = static_cast<long>(at_state.screen_row) * 80 + at_state.screen_col;
  if (at_state.screen_row > 24 || start + (width > 0 ? width - 1 : 0) > 24 * 80 + 79)
    raise_error(err_get_off_screen, " : GET field outside the screen");
  row = static_cast<int>(start / 80);
  col = static_cast<int>(start % 80);
}

void register_value(char* name, const Parts& parts, const char* picture);

}  // namespace

void clear_gets() {
  vstack.low_limit = get_list_empty;
}

void register_get(char* name, const char* picture) {
  register_value(name, fetch_named(name), picture);
}

void register_field_value(char* name, const char* picture) {
  Parts parts;
  if (!name_parts(name, parts)) raise_error(err_syntax_or_type);
  parts.is_field = true;
  register_value(name, parts, picture);
}

namespace {

void register_value(char* name, const Parts& parts, const char* picture) {
  int pos = pop_value();
  char type = type_of(pos);
  if (type != 'C' && type != 'L' && type != 'N') raise_error(err_syntax_or_type);

  // Picture and value parts, built at the start of the entry buffer.
  uint8_t* e = entry;
  *e++ = 0;  // end mark
  uint8_t* value_start;
  int shown_length;  // characters of the value shown, or -1: all of them
  Numeric numeric;
  if (type == 'N') {
    numeric_field(pos, parts, picture, numeric);
    *e++ = static_cast<uint8_t>(numeric.decimals + 1);
    *e++ = static_cast<uint8_t>(numeric.width + 1);
    *e++ = 0;
    value_start = e;
    *e++ = 'N';
    size_t n = std::strlen(numeric.text);
    std::memcpy(e, numeric.text, n + 1);
    e += n + 1;
    shown_length = static_cast<int>(n);
  } else {
    const uint8_t* v = value_data(pos);
    size_t vlen = std::strlen(reinterpret_cast<const char*>(v));
    size_t plen = 0;
    if (type == 'C' && picture) {
      plen = std::min(std::strlen(picture), vlen);
      std::memcpy(e, picture, plen);
    }
    e += plen;
    *e++ = 0;
    value_start = e;
    *e++ = static_cast<uint8_t>(type);
    std::memcpy(e, v, vlen + 1);
    // A picture shapes the value itself: "!" capitals, "9" and "#" blank
    // what is not a digit, any other character but "X" and "A" replaces it.
    for (size_t i = 0; i < plen; ++i) {
      uint8_t p = static_cast<uint8_t>(picture[i]);
      if (p == '!')
        e[i] = upper(e[i]);
      else if (p == '9' || p == '#')
        e[i] = e[i] >= '0' && e[i] <= '9' ? e[i] : ' ';
      else if (p != 'X' && p != 'A')
        e[i] = p;
    }
    e += vlen + 1;
    shown_length = type == 'C' && picture ? static_cast<int>(plen) : static_cast<int>(vlen);
  }
  int row, col;
  place_field(shown_length, row, col);
  *e++ = static_cast<uint8_t>(parts.kind);
  size_t nlen = std::strlen(name);
  std::memcpy(e, name, nlen + 1);
  e += nlen + 1;
  *e++ = static_cast<uint8_t>(col);
  *e++ = static_cast<uint8_t>(row);

  int size = static_cast<int>(e - entry);
  int top = get_top() - size;
  if (top <= vstack.top + 1) raise_error(err_editor_stack, " : too many GET fields");
  std::memcpy(vstack.area + top, entry, static_cast<size_t>(size));
  vstack.low_limit = top;

  // Show the field as listed.
  const uint8_t* shown = vstack.area + top + (value_start - entry) + 1;
  if (type == 'C' && !picture) {
    say_text(reinterpret_cast<const char*>(shown));
  } else if (type == 'N') {
    say_text(reinterpret_cast<const char*>(shown));
  } else {
    for (int i = 0; i < shown_length; ++i) say_char(shown[i]);
  }
}

}  // namespace

int read_get_entry(int pos, GetEntry& entry_out) {
  const uint8_t* a = vstack.area;
  auto skip = [&](int p) {
    while (p < get_list_empty && a[p] != 0) ++p;
    return p;
  };
  entry_out.picture = pos + 1;
  int p = skip(entry_out.picture);
  entry_out.value = p + 1;
  p = skip(entry_out.value);
  entry_out.name = p + 1;
  p = skip(entry_out.name);
  if (p + 2 >= get_list_empty) return get_list_empty;  // never for a list written here
  entry_out.col = a[p + 1];
  entry_out.row = a[p + 2];
  return p + 3;
}
