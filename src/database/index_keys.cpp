// Index files, 2 of 4: the keys.
#include "database/index_keys.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "database/ndx.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace {

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Cursor over the cleaned key text; every rejection raises error 59 with the whole text.
struct KeyParser {
  const char* text;
  int pos = 0;

  [[noreturn]] void fail() const { raise_error(err_illegal_key, text); }

  bool starts(const char* prefix) const {
    return std::strncmp(text + pos, prefix, std::strlen(prefix)) == 0;
  }
  void expect(char c) {
    if (text[pos] != c) fail();
    ++pos;
  }
  // A number of one to three digits. Anything else where a number belongs
  // rejects the expression: an expression the key cannot be built from must
  // not make an index.
  int number() {
    // At most three digits, so 999 is the largest; "1234" fails on its fourth digit, and an empty
    // number fails too.
    int n = 0, digits = 0;
    while (digit(text[pos])) {
      if (++digits > 3) fail();
      n = n * 10 + (text[pos++] - '0');
    }
    if (digits == 0) fail();
    return n;
  }
};

}  // namespace

// Works item by item: optional prefixes, a field name looked up in the header, the prefix's
// arguments, then the item's width, skipping closing parentheses and "+" signs between items.
void compile_key(const DbfHeader& h, char* text, KeyList& keys) {
  // Blanks out, letters upper-cased: the cleaned text is the working copy.
  int w = 0;
  for (int r = 0; text[r]; ++r) {
    if (text[r] == ' ' || text[r] == '\t') continue;
    text[w++] = static_cast<char>(ascii_upper(static_cast<uint8_t>(text[r])));
  }
  text[w] = 0;

  KeyParser p{text};
  int count = 0, total = 0;
  keys.numeric_width = 0;
  while (text[p.pos]) {
    if (count == key_item_limit) p.fail();
    // Prefixes: "!(" only first; "STR(" only alone; "$(" not inside STR.
    bool up = false, str = false, sub = false;
    if (p.starts("!(")) {
      up = true;
      p.pos += 2;
    }
    if (!up && p.starts("STR(")) {
      str = true;
      p.pos += 4;
    } else if (p.starts("$(")) {
      sub = true;
      p.pos += 2;
    }

    char name[dbf_name_length + 1];
    int n = 0;
    while (name_char(text[p.pos])) {
      if (n == dbf_name_length) p.fail();
      name[n++] = text[p.pos++];
    }
    name[n] = 0;
    if (n == 0) p.fail();
    int offset;
    int f = find_field(h, name, &offset);
    if (f < 0) p.fail();
    const FieldDescriptor& fd = h.fields[f];
    const char type = field_type(fd);
    if (type == 'L') p.fail();

    FieldListEntry& item = keys.items[count];
    item.descriptor = static_cast<uint16_t>(f);
    item.offset = static_cast<uint16_t>(offset);
    int width = fd.length;
    if (str) {
      if (type != 'N') p.fail();
      p.expect(',');
      width = p.number();
      int dec = 0;
      // STR(field, w) is taken as STR(field, w, 0).
      if (text[p.pos] == ',') {
        ++p.pos;
        dec = p.number();
      }
      p.expect(')');
      // Example: STR(AMT,8,2) gives kind 0x82 and width 8; STR(AMT,3,3) fails because the decimals
      // must be fewer than the width.
      if (width < 1 || dec >= width) p.fail();
      item.kind = static_cast<uint8_t>(key_str + dec);
    } else if (sub) {
      if (type != 'C') p.fail();
      p.expect(',');
      int start = p.number();
      p.expect(',');
      int length = p.number();
      if (start < 1) p.fail();
      item.offset = static_cast<uint16_t>(offset + start - 1);
      int room = fd.length - (start - 1);
      // Width is clipped to what the field holds from start: for a 10-byte field, $(NAME,4,20)
      // starts 3 bytes in and takes 7; a start past the end gives width 0.
      width = length < room ? length : room < 0 ? 0 : room;
      item.kind = up ? key_substring | key_upper : key_substring;
    } else if (type == 'N') {
      if (up) p.fail();
      item.kind = key_numeric;
      // A numeric field as the first item must be the whole key: after skipping ")" and "+", any
      // further text fails, so "AMT+NAME" is rejected while "NAME+AMT" copies AMT's bytes.
      if (count == 0) {
        while (text[p.pos] == ')' || text[p.pos] == '+') ++p.pos;
        if (text[p.pos]) p.fail();
        keys.numeric_width = fd.length;
        width = ndx_numeric_key_length;
      }
    } else {
      item.kind = up ? key_upper : key_plain;
    }
    item.width = static_cast<uint8_t>(width);
    total += width;
    if (total > ndx_max_key_length) p.fail();
    ++count;
    while (text[p.pos] == ')' || text[p.pos] == '+') ++p.pos;
  }
  // A key of no bytes, such as one made only of zero-width substrings, is refused.
  if (total == 0) p.fail();
  keys.items[count].kind = field_list_end;
  keys.length = total;
}

void build_key(const DbfHeader& h, const KeyList& keys, const uint8_t* record, uint8_t* out) {
  if (keys.numeric_width != 0) {
    const FieldListEntry& item = keys.items[0];
    numeric_key(record + item.offset, h.fields[item.descriptor].length, out);
    return;
  }
  uint8_t* w = out;
  for (const FieldListEntry* item = keys.items; item->kind != field_list_end; ++item) {
    const uint8_t* from = record + item->offset;
    // key_str is tested before key_upper because 0x80 + d sets bit 0 when d is odd; a later
    // numeric item (kind 'N') has neither bit and is copied as it stands.
    if (item->kind & key_str) {
      // The field's text as a number, formatted to exactly w characters.
      const FieldDescriptor& fd = h.fields[item->descriptor];
      // The field is pushed as an 'N' value whose data starts at pos, zero bytes stored as 0xFF;
      // format_fixed reads it through operand_a, and restoring top and operand_a leaves the stack
      // as it was found.
      const int saved_top = vstack.top, saved_a = vstack.operand_a;
      push_byte('N');
      int pos = vstack.top + 1;
      for (int j = 0; j < fd.length; ++j) push_byte(from[j] ? from[j] : 0xFF);
      end_value();
      vstack.operand_a = pos;
      char formatted[260];
      format_fixed(item->width, item->kind - key_str, formatted);
      vstack.top = saved_top;
      vstack.operand_a = saved_a;
      std::memcpy(w, formatted, item->width);
    } else if (item->kind & key_upper) {
      for (int j = 0; j < item->width; ++j) w[j] = ascii_upper(from[j]);
    } else {
      std::memcpy(w, from, item->width);
    }
    w += item->width;
  }
}

// Byte 0 is 64 plus the power of ten, with bit 7 set for a negative number; bytes 1 to 5 hold up
// to 10 significant digits, two per byte, high half first. Example: " -12.5" has 3 significant
// digits, 1 after the point, so power 1, giving 0xC1 then 0x12 0x50 0 0 0.
void numeric_key(const uint8_t* text, int len, uint8_t out[6]) {
  std::memset(out, 0, 6);
  int i = 0;
  while (i < len && text[i] == ' ') ++i;
  bool negative = false;
  if (i < len && text[i] == '+') {
    ++i;
  } else if (i < len && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Digits and at most one point; anything else makes the key zero.
  int significant = 0, after_point = 0, packed = 0;
  bool point = false;
  uint8_t digits[5] = {};
  for (; i < len; ++i) {
    uint8_t c = text[i];
    if (c == '.') {
      if (point) return;
      point = true;
      continue;
    }
    if (!digit(static_cast<char>(c))) return;
    if (point) ++after_point;
    // Leading zeros are skipped but still counted after the point: "0.05" gives power -2.
    if (significant == 0 && c == '0') continue;
    ++significant;
    if (packed < 10) {
      uint8_t d = c - '0';
      digits[packed / 2] |= packed % 2 ? d : static_cast<uint8_t>(d << 4);
      ++packed;
    }
  }
  // Zero, blanks, and text that is not a number all leave out as six zero bytes.
  if (significant == 0) return;
  int e = significant - after_point - 1;
  if (e >= 64 || e <= -64) {
    raise_error(err_key_too_many_digits, std::string(reinterpret_cast<const char*>(text), len));
  }
  out[0] = static_cast<uint8_t>(64 + e) | (negative ? 0x80 : 0);
  std::memcpy(out + 1, digits, 5);
}

bool key_uses_fields(const KeyList& keys, uint32_t fields) {
  for (const FieldListEntry* item = keys.items; item->kind != field_list_end; ++item) {
    if ((fields >> item->descriptor) & 1) return true;
  }
  return false;
}
