// A JSON array of flat objects read as rows with a header row, so that the
// import checks and writes JSON as it does CSV. Keys become the header in
// the order they are first met; a key an object lacks is an empty cell (a
// blank field). Values: a string as it is, a number as its literal text,
// true and false as such, null as empty. Nested arrays and objects have no
// field to go to and are refused.
#include <cstdio>
#include <string>
#include <vector>

#include "movadb.h"

namespace movadb {
namespace {

// A cursor over text: at is the next byte to read, and error keeps the first failure's message.
// The text is held by reference, so the string must outlive the Reader.
struct Reader {
  const std::string& text;
  size_t at = 0;
  std::string error;

  void skip_space() {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
  }
  bool fail(const std::string& why) {
    // Only the first message is kept, so failures reported while callers unwind do not overwrite
    // the real cause. The position is 1-based: at 0 gives "at byte 1". Returning false lets
    // callers write return r.fail(...).
    if (error.empty()) error = "at byte " + std::to_string(at + 1) + ": " + why;
    return false;
  }
  bool expect(char c) {
    skip_space();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return fail(std::string("'") + c + "' expected");
  }
  // Like expect, this skips white space first, but it does not consume the character, so a caller
  // can test for ',' or ']' before choosing what to read.
  bool peek(char c) {
    skip_space();
    return at < text.size() && text[at] == c;
  }
};

// Encodes one code point as one to four UTF-8 bytes. For example, 0xE9 gives 0xC3 (0xC0 | 3) and
// then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool read_hex4(Reader& r, unsigned& value) {
  // Checking that four bytes remain keeps the loop inside the text. On a bad digit, at has already
  // moved past that digit.
  if (r.at + 4 > r.text.size()) return r.fail("a \\u escape is cut off");
  value = 0;
  for (int i = 0; i < 4; ++i) {
    char c = r.text[r.at++];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return r.fail("a \\u escape needs four hex digits");
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

bool read_escape(Reader& r, std::string& out) {
  if (r.at >= r.text.size()) return r.fail("a string is never closed");
  char c = r.text[r.at++];
  // The two tables are parallel: the escape letter at position i stands for the character at the
  // same position in meaning.
  static const char plain[] = "\"\\/bfnrt", meaning[] = "\"\\/\b\f\n\r\t";
  for (int i = 0; plain[i] != 0; ++i)
    if (c == plain[i]) {
      out += meaning[i];
      return true;
    }
  if (c != 'u') return r.fail("unknown escape \\" + std::string(1, c));
  unsigned cp;
  if (!read_hex4(r, cp)) return false;
  if (cp >= 0xD800 && cp < 0xDC00) {
    unsigned low;
    if (r.text.compare(r.at, 2, "\\u") != 0) return r.fail("a lone surrogate");
    r.at += 2;
    if (!read_hex4(r, low) || low < 0xDC00 || low > 0xDFFF) return r.fail("a lone surrogate");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

bool read_string(Reader& r, std::string& out) {
  out.clear();
  if (!r.expect('"')) return false;
  while (r.at < r.text.size()) {
    // Bytes of 0x20 and above are copied unchanged, so UTF-8 already in the text passes through as
    // it is.
    char c = r.text[r.at++];
    if (c == '"') return true;
    if (c == '\\') {
      if (!read_escape(r, out)) return false;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      return r.fail("a control character inside a string");
    } else {
      out += c;
    }
  }
  return r.fail("a string is never closed");
}

bool read_word(Reader& r, std::string& out) {
  size_t start = r.at;
  // Takes the longest run of number characters and the letters of true, false and null, and keeps
  // the run as written. For example, 1e5 passes because e is not in the refused letter set, while
  // nul fails as "not a JSON value: nul".
  while (r.at < r.text.size() &&
         std::string_view("+-.0123456789eEtruefalsn").find(r.text[r.at]) != std::string_view::npos)
    ++r.at;
  out = r.text.substr(start, r.at - start);
  if (out == "true" || out == "false") return true;
  if (out == "null") {
    out.clear();
    return true;
  }
  // An empty run means no value starts here, as with a comma where a value should be.
  if (out.empty() || out.find_first_of("tuflsan") != std::string::npos)
    return r.fail(out.empty() ? "a value expected" : "not a JSON value: " + out);
  return true;
}

bool read_value(Reader& r, std::string& out) {
  r.skip_space();
  if (r.at >= r.text.size()) return r.fail("a value expected");
  char c = r.text[r.at];
  if (c == '"') return read_string(r, out);
  // A string is read as text. Anything else is taken as a bare word.
  if (c == '{' || c == '[') return r.fail("a nested object or array has no field to go to");
  return read_word(r, out);
}

// The search is linear, and a new key is appended, so columns follow the order in which keys are
// first met. A key repeated within one object maps to the same column, and the later value wins.
size_t column_of(Row& header, const std::string& key) {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == key) return i;
  header.push_back(key);
  return header.size() - 1;
}

bool read_object(Reader& r, Row& header, Row& row) {
  if (!r.expect('{')) return false;
  row.clear();
  // An empty object still becomes a row, with every cell blank once it is padded.
  if (r.peek('}')) return r.expect('}');
  do {
    std::string key, value;
    if (!read_string(r, key) || !r.expect(':') || !read_value(r, value)) return false;
    size_t column = column_of(header, key);
    // The row grows only up to the highest column it uses; for example, with header a,b the object
    // {"b":1} gives a blank a and the value 1 for b.
    if (row.size() <= column) row.resize(column + 1);
    row[column] = value;
  } while (r.peek(',') && r.expect(','));
  return r.expect('}');
}

}  // namespace

bool parse_json_rows(const std::string& text, std::vector<Row>& rows, std::string& error) {
  Reader r{text, 0, std::string()};
  // A UTF-8 byte order mark at the start is skipped.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) r.at = 3;
  // rows[0] is the header and is filled as objects are read, so "[]" yields only an empty header.
  rows.assign(1, Row());
  bool ok = r.expect('[');
  if (ok && !r.peek(']')) {
    do {
      Row row;
      // On failure, rows keeps the rows read so far, and error is set.
      ok = read_object(r, rows[0], row);
      if (ok) rows.push_back(row);
    } while (ok && r.peek(',') && r.expect(','));
  }
  ok = ok && r.expect(']');
  r.skip_space();
  if (ok && r.at != text.size()) ok = r.fail("text after the array");
  if (!ok) {
    error = r.error;
    return false;
  }
  // Rows read before a later key appeared are shorter than the header. For example, with {"a":1}
  // followed by {"a":2,"b":3}, the first row is padded with a blank b.
  for (Row& row : rows) row.resize(rows[0].size());
  return true;
}

}  // namespace movadb
