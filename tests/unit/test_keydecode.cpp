// The terminal key decoder: byte sequences of the common terminals, arriving
// whole or in pieces, with and without the escape timeout, and the PC keys
// they must give.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "devices/screen.h"
#include "platform/keydecode.h"
#include "platform/keys.h"

using platform::KeyDecoder;
using platform::RawKey;

namespace {

// A step of input: bytes that arrive together, or the timeout running out.
const std::string T = "<timeout>";

// "F1 SHIFT-F3 a ESC 0:98": key names as in key scripts, single characters,
// or character:scan in hex for keys without a name.
std::vector<RawKey> keys_of(const std::string& names) {
  // Each whitespace-separated word becomes one key, so "F1 SHIFT-F3 a" gives three keys; an empty
  // string gives none, which is how a case expects no key at all.
  std::vector<RawKey> out;
  std::istringstream in(names);
  std::string w;
  while (in >> w) {
    RawKey k;
    // A one-character word is always taken as that character, so a lone ":" never reaches the
    // character:scan form below.
    if (w.size() == 1) {
      k = platform::key_for_char(static_cast<uint8_t>(w[0]));
    } else if (size_t colon = w.find(':'); colon != std::string::npos && w != ":") {
      // Both halves are read as hex, so "0:98" gives character 0x00 with scan 0x98 and "82:00"
      // gives character 0x82 with scan 0.
      k.ch = static_cast<uint8_t>(std::stoi(w.substr(0, colon), nullptr, 16));
      k.scan = static_cast<uint8_t>(std::stoi(w.substr(colon + 1), nullptr, 16));
    } else if (!platform::key_by_name(w, k)) {
      // The key is still pushed, so a misspelt name also shows as a mismatch in the comparison and
      // not only as this failure.
      ADD_FAILURE() << "unknown key name in test: " << w;
    }
    out.push_back(k);
  }
  return out;
}

// Renders keys as "CH:SCAN" hex pairs joined by spaces, so the tests compare text and a failure
// prints both key lists readably.
std::string show(const std::vector<RawKey>& keys) {
  std::string s;
  char buf[16];
  for (const RawKey& k : keys) {
    // A space, five characters and the terminator need at most seven bytes, well within the
    // buffer.
    std::snprintf(buf, sizeof buf, "%s%02X:%02X", s.empty() ? "" : " ", k.ch, k.scan);
    s += buf;
  }
  return s;
}

// A fresh decoder on each call, so no bytes held from one case can leak into the next; utf8 picks
// whether bytes above ASCII are decoded as UTF-8.
std::vector<RawKey> run(const std::vector<std::string>& steps, bool utf8 = true) {
  KeyDecoder d(utf8);
  std::vector<RawKey> keys;
  for (const std::string& s : steps) {
    // The marker step calls expire instead of being fed, so the literal text "<timeout>" can never
    // arrive as input bytes.
    if (s == T)
      d.expire(keys);
    else
      d.feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), keys);
  }
  return keys;
}

// One row of the table: a label for failure messages, the input steps in order, and the expected
// keys in keys_of notation.
struct Case {
  const char* what;
  std::vector<std::string> steps;
  const char* expected;
};

// Rows are grouped by terminal family; several rows split one sequence over steps to check that
// held bytes join the next feed.
const Case cases[] = {
    // Plain bytes.
    {"letters and digits", {"aZ5"}, "a Z 5"},
    {"enter is CR", {"\r"}, "ENTER"},
    {"DEL is backspace", {"\x7f"}, "BS"},
    {"Ctrl-H is backspace", {"\x08"}, "BS"},
    {"tab", {"\t"}, "TAB"},
    {"ctrl letters", {"\x01\x03\x13\x1a"}, "CTRL-A CTRL-C CTRL-S CTRL-Z"},
    {"LF is Ctrl-J, not Enter", {"\n"}, "0A:24"},
    {"NUL is Ctrl-2, never 0:0", {std::string(1, '\0')}, "00:03"},

    // ESC and Alt.
    {"lone ESC waits for the timeout", {"\x1b"}, ""},
    {"lone ESC after the timeout", {"\x1b", T}, "ESC"},
    {"two ESCs", {"\x1b\x1b", T}, "ESC ESC"},
    {"ESC then a key after the timeout", {"\x1b", T, "x"}, "ESC x"},
    {"ESC and a letter together is Alt", {"\x1bx"}, "ALT-X"},
    {"Alt with a capital", {"\x1bQ"}, "ALT-Q"},
    {"Alt letter split before the timeout", {"\x1b", "h"}, "ALT-H"},
    {"Alt digits",
     {"\x1b"
      "1\x1b"
      "9\x1b"
      "0"},
     "ALT-1 ALT-9 ALT-0"},
    {"Alt minus and equals", {"\x1b-\x1b="}, "ALT-MINUS ALT-EQUALS"},
    {"ESC [ alone is Alt-[", {"\x1b[", T}, "00:1A"},
    {"ESC O alone is Alt-O", {"\x1bO", T}, "ALT-O"},

    // Cursor keys, CSI and SS3.
    {"arrows CSI", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, "UP DOWN RIGHT LEFT"},
    {"arrows SS3", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, "UP DOWN RIGHT LEFT"},
    {"home and end", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, "HOME END HOME END"},
    {"home and end as CSI n ~", {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, "HOME END HOME END"},
    {"editing keys", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, "INS DEL PGUP PGDN"},
    {"shift-tab", {"\x1b[Z"}, "SHIFT-TAB"},

    // Function keys.
    {"F1-F4 SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, "F1 F2 F3 F4"},
    {"F1-F5 CSI n ~", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, "F1 F2 F3 F4 F5"},
    {"F6-F10", {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, "F6 F7 F8 F9 F10"},
    {"F11 and F12 have scan codes but no key code", {"\x1b[23~\x1b[24~"}, "00:85 00:86"},
    {"Linux console F1-F5", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, "F1 F2 F3 F4 F5"},

    // xterm modifier parameters.
    {"shift F1-F4", {"\x1b[1;2P\x1b[1;2S"}, "SHIFT-F1 SHIFT-F4"},
    {"ctrl and alt F1", {"\x1b[1;5P\x1b[1;3P"}, "CTRL-F1 ALT-F1"},
    {"modified CSI n ~ function keys",
     {"\x1b[15;2~\x1b[21;5~\x1b[17;3~"},
     "SHIFT-F5 CTRL-F10 ALT-F6"},
    {"ctrl arrows", {"\x1b[1;5D\x1b[1;5C"}, "CTRL-LEFT CTRL-RIGHT"},
    {"ctrl home end pgup pgdn",
     {"\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~"},
     "CTRL-HOME CTRL-END CTRL-PGUP CTRL-PGDN"},
    {"shift with an arrow is the arrow", {"\x1b[1;2A\x1b[3;2~"}, "UP DEL"},
    {"alt arrows", {"\x1b[1;3A\x1b[1;3D"}, "00:98 00:9B"},
    {"alt wins over ctrl, ctrl over shift",
     {"\x1b[1;7P\x1b[1;6D\x1b[1;8A"},
     "ALT-F1 CTRL-LEFT 00:98"},
    {"meta counts as alt", {"\x1b[1;9P"}, "ALT-F1"},
    {"SS3 with parameters", {"\x1bO1;2P\x1bO2Q\x1bO5D"}, "SHIFT-F1 SHIFT-F2 CTRL-LEFT"},
    {"old CSI n letter form", {"\x1b[5D\x1b[2P"}, "CTRL-LEFT SHIFT-F1"},

    // rxvt.
    {"rxvt ctrl function keys", {"\x1b[11^\x1b[21^"}, "CTRL-F1 CTRL-F10"},
    {"rxvt F13-F20 are shift F3-F10",
     {"\x1b[25~\x1b[26~\x1b[28~\x1b[34~"},
     "SHIFT-F3 SHIFT-F4 SHIFT-F5 SHIFT-F10"},
    {"rxvt shifted and ctrl editing keys",
     {"\x1b[2$\x1b[5^\x1b[7^\x1b[8^"},
     "INS CTRL-PGUP CTRL-HOME CTRL-END"},
    {"rxvt shift F11", {"\x1b[23$"}, "00:87"},
    {"rxvt ctrl-shift is ctrl", {"\x1b[13@"}, "CTRL-F3"},
    {"rxvt shift and ctrl arrows", {"\x1b[d\x1bOd\x1bOc"}, "LEFT CTRL-LEFT CTRL-RIGHT"},

    // Alt with a special key as an ESC prefix (rxvt, PuTTY).
    {"ESC ESC [ A is Alt-Up", {"\x1b\x1b[A"}, "00:98"},
    {"ESC ESC O P is Alt-F1", {"\x1b\x1bOP"}, "ALT-F1"},
    {"ESC ESC [ 11 ~ split", {"\x1b", "\x1b", "[1", "1~"}, "ALT-F1"},

    // Pieces and mixtures.
    {"sequence in pieces", {"\x1b", "[", "1;", "5", "D"}, "CTRL-LEFT"},
    {"keys around a sequence", {"a\x1b[Ab"}, "a UP b"},
    {"several sequences in one read", {"\x1b[A\x1bOP\x1b[6~x"}, "UP F1 PGDN x"},
    {"sequence cut by the timeout is dropped", {"\x1b[1", T, "A"}, "A"},
    {"sequence cut by a control byte", {"\x1b[1\x03"}, "CTRL-C"},
    {"unknown sequence is dropped", {"\x1b[99~x"}, "x"},
    {"device report is not a key", {"\x1b[?1;2cx"}, "x"},
    {"mouse report is not a key", {"\x1b[<0;10;5Mx"}, "x"},

    // Keypad and character reports.
    {"application keypad", {"\x1bOM\x1bOp\x1bOy\x1bOk"}, "ENTER 0 9 +"},
    {"CSI u", {"\x1b[97;5u\x1b[97;3u\x1b[13u"}, "CTRL-A ALT-A ENTER"},
    {"modifyOtherKeys", {"\x1b[27;5;97~\x1b[27;3;49~"}, "CTRL-A ALT-1"},

    // UTF-8 to the PC character set.
    {"accented letter", {"\xc3\xa9"}, "82:00"},
    {"UTF-8 split in pieces", {"\xc3", "\xa9"}, "82:00"},
    {"box drawing typed", {"\xe2\x94\x80"}, "C4:00"},
    {"character the PC lacks is dropped",
     {"\xe2\x82\xac"
      "a"},
     "a"},
    {"stray continuation byte is dropped",
     {"\x80"
      "a"},
     "a"},
    {"cut UTF-8 is dropped at the timeout", {"\xe2\x94", T, "a"}, "a"},
};

// The case label goes with each failure, so one broken row is named while the rest still run.
TEST(KeyDecoder, Table) {
  for (const Case& c : cases) {
    EXPECT_EQ(show(run(c.steps)), show(keys_of(c.expected))) << c.what;
  }
}

// waiting() reports whether the decoder holds an unfinished sequence: false after a plain key,
// true inside "ESC [ 1 ;" and after a lone ESC, and false again once the sequence ends or expire
// flushes the ESC.
TEST(KeyDecoder, WaitingOnlyWhileASequenceIsOpen) {
  KeyDecoder d;
  std::vector<RawKey> keys;
  auto feed = [&](const std::string& s) {
    d.feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), keys);
  };
  feed("a");
  EXPECT_FALSE(d.waiting());
  feed("\x1b[1;");
  EXPECT_TRUE(d.waiting());
  feed("5D");
  EXPECT_FALSE(d.waiting());
  feed("\x1b");
  EXPECT_TRUE(d.waiting());
  d.expire(keys);
  EXPECT_FALSE(d.waiting());
  EXPECT_EQ(show(keys), show(keys_of("a CTRL-LEFT ESC")));
}

// With UTF-8 off, 0x82 and 0xC9 are not taken as UTF-8 start bytes; each comes out as its own
// character with scan 0.
TEST(KeyDecoder, BytesAboveAsciiWithoutUtf8AreTheCharacters) {
  EXPECT_EQ(show(run({"\x82\xc9"}, false)), show(keys_of("82:00 C9:00")));
}

// The scan codes reach the system's key code table as the screen layer
// expects.
TEST(KeyDecoder, KeysTranslateThroughTheKeyCodeTable) {
  // Pairs each input sequence with the entry the key code table should hold for the scan code it
  // yields.
  struct {
    const char* bytes;
    uint8_t code;
  } const table[] = {
      {"\x1bOP", 0x80},
      {"\x1b[1;2P", 0x90},
      {"\x1b[1;5P", 0xA0},
      {"\x1b[1;3P", 0xE0},
      {"\x1b[D", 0x8B},
      {"\x1b[1;5D", 0xAB},
      {"\x1b[3~", 0x9E},
      {"\x1b[5;5~", 0xBA},
      {"\x1bh", 0xD8},  // Alt-H shares Alt-X's code, as the table gives it
      {"\x1bx", 0xD8},
      {"\x1b"
       "5",
       0xB5},
      {"\x1b[Z", 0x8F},
  };
  for (const auto& t : table) {
    std::vector<RawKey> keys = run({t.bytes});
    // The message skips the leading ESC byte so the rest of the sequence prints as text.
    ASSERT_EQ(keys.size(), 1u) << t.bytes + 1;
    // Every entry here is a special key, carried by its scan code with character 0.
    EXPECT_EQ(keys[0].ch, 0);
    // Checks the scan against the table size before it is used as an index.
    ASSERT_LT(keys[0].scan, key_code_count);
    EXPECT_EQ(key_codes[keys[0].scan], t.code) << t.bytes + 1;
  }
}

// Random input, in random pieces with random timeouts: no fault, the held
// bytes stay bounded, the decoder never gets stuck and never makes the key
// 0:0 (which the system reads as Enter).
TEST(KeyDecoder, RandomInputIsSafe) {
  // A fixed seed makes every round repeat exactly, so a failure can be reproduced.
  std::mt19937 rng(12345);
  // The alphabet leans toward bytes that open, continue or end sequences, plus UTF-8 lead and
  // continuation bytes, so partial and odd sequences come up often.
  const std::string alphabet = "\x1b[O;0123456789~^$@ABCDPQRSZabcdHFu?<M\x7f\xc3\xa9\xe2\x94";
  for (int round = 0; round < 300; ++round) {
    // Even rounds decode UTF-8 and odd rounds do not.
    KeyDecoder d(round % 2 == 0);
    std::vector<RawKey> keys;
    for (int piece = 0; piece < 40; ++piece) {
      std::string s;
      int len = static_cast<int>(rng() % 12);
      for (int i = 0; i < len; ++i)
        s += rng() % 8 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
      d.feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), keys);
      // A timeout after roughly one piece in three cuts sequences at random points.
      if (rng() % 3 == 0) d.expire(keys);
    }
    // After a final timeout nothing may stay held, whatever the input was.
    d.expire(keys);
    EXPECT_FALSE(d.waiting());
    for (const RawKey& k : keys) EXPECT_FALSE(k.ch == 0 && k.scan == 0);
    // Whatever came before, a plain key afterwards comes through.
    d.feed(reinterpret_cast<const uint8_t*>("q"), 1, keys);
    // The plain key must appear even after garbage, showing no earlier state swallows it.
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().ch, 'q');
  }
}

TEST(KeyDecoder, OverlongSequenceIsDropped) {
  // One hundred parameter digits give a sequence longer than the decoder keeps; it must be dropped
  // without blocking the "x" that follows the timeout.
  std::string s = "\x1b[" + std::string(100, '1') + "~";
  std::vector<RawKey> keys = run({s, T, "x"});
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().ch, 'x');
  // No byte of the dropped sequence may come out as an ESC character key.
  for (const RawKey& k : keys) EXPECT_NE(k.ch, 27);
}

}  // namespace
