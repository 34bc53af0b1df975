// Pseudo-compiled command files: lines decoded to the source they stand
// for, damaged lines reported, TEXT blocks left alone, and the readable
// source indented by block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "movac/pseudo_compiled.h"

namespace {

using pseudo_compiled::decode_line;
using pseudo_compiled::decode_lines;
using pseudo_compiled::Fault;
using pseudo_compiled::readable_source;

// A line as the encoder wrote it: the word's byte, then the rest with every
// byte complemented.
std::string encoded(int word, const std::string& rest) {
  std::string line(1, static_cast<char>(0x80 + word));
  for (unsigned char c : rest) line += static_cast<char>(255 - c);
  return line;
}

struct LineCase {
  const char* what;
  std::string line;
  std::string text;   // the decoded source, when it decodes
  std::string fault;  // else a part of the message
};

TEST(PseudoCompiled, DecodesEachLineOrNamesTheByte) {
  const LineCase cases[] = {
      // Bytes as db-gen's MENUGEN.CMD has them.
      {"a line of a real file",
       "\x8a\xdd\xd1\xbc\xb2\xbb\xdd\xdf\xab\xb0\xdf\x9a\x87\x8b\x9a\x91\x8c\x96\x90\x91",
       "STORE \".CMD\" TO extension", ""},
      {"the word alone", "\x96", "CLEAR", ""},
      {"the first word", encoded(0, "x = 1"), "IF x = 1", ""},
      {"the last word", encoded(66, "TO k"), "WAIT TO k", ""},
      {"a word of two words", encoded(8, "n < 3"), "DO WHILE n < 3", ""},
      {"?? keeps its question marks together", encoded(11, "? n"), "?? n", ""},
      {"? with a text", encoded(11, "'a'"), "? 'a'", ""},
      {"plain bytes in the rest stay", std::string("\x8a") + "1 TO x", "STORE 1 TO x", ""},
      {"the first byte after the table", "\xc3\xdf", "", "byte 0xC3 at the start"},
      {"the highest byte", "\xff\xff\xff", "", "byte 0xFF at the start"},
      {"a rest that holds a line end", encoded(10, "1\nTO x"), "", "byte 0xF5 of a"},
      {"a rest that holds a CR", encoded(10, "1\r"), "", "byte 0xF2 of a"},
      {"a rest that holds the end mark", encoded(10, "\x1a"), "", "stands for the end mark"},
  };
  for (const LineCase& c : cases) {
    std::string text, fault;
    bool ok = decode_line(c.line, text, fault);
    EXPECT_EQ(ok, c.fault.empty()) << c.what;
    if (ok)
      EXPECT_EQ(text, c.text) << c.what;
    else
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
  }
}

TEST(PseudoCompiled, EveryWordOfTheTableDecodesToItself) {
  for (int i = 0; i < pseudo_compiled::command_word_count; ++i) {
    std::string text, fault;
    ASSERT_TRUE(decode_line(encoded(i, ""), text, fault));
    EXPECT_EQ(text, pseudo_compiled::command_words[i]);
  }
}

TEST(PseudoCompiled, PlainLinesAndTextBlocksAreReadAsWritten) {
  std::vector<std::string> lines = {
      encoded(22, ""),       // CLEAR
      "&cmd",                // the encoder left macro lines plain
      "? \"\xc9\xcd\xbb\"",  // a plain line with high bytes in it
      encoded(61, ""),       // TEXT
      "\xc9\xcd\xcd\xbb",    // box drawing at the start of a TEXT line
      encoded(10, "1 TO x"),
      "ENDT",
      encoded(10, "2 TO y"),
      "text",  // a plain TEXT, closed by a plain ENDTEXT
      "\x8a\xce",
      "  endtext",
      "\x8a\xce",
  };
  std::vector<std::string> raw = lines;
  std::vector<Fault> faults = decode_lines(lines);
  EXPECT_TRUE(faults.empty());
  std::vector<std::string> expected = {
      "CLEAR", "&cmd",         raw[2], "TEXT", raw[4],  raw[5],
      "ENDT",  "STORE 2 TO y", "text", raw[9], raw[10], "STORE 1",
  };
  EXPECT_EQ(lines, expected);
}

TEST(PseudoCompiled, DamagedLinesAreReportedAndEmptied) {
  std::vector<std::string> lines = {encoded(22, ""), "\xd0\xdf\xdf", "", "\xff",
                                    encoded(10, "1\n")};
  std::vector<Fault> faults = decode_lines(lines);
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].line, 2);
  EXPECT_NE(faults[0].message.find("0xD0"), std::string::npos);
  EXPECT_EQ(faults[1].line, 4);
  EXPECT_EQ(faults[2].line, 5);
  EXPECT_EQ(lines, (std::vector<std::string>{"CLEAR", "", "", "", ""}));
}

TEST(PseudoCompiled, ReadableSourceIsIndentedByBlock) {
  std::vector<std::string> lines = {
      encoded(8, "n < 3"),  // DO WHILE
      encoded(0, "n = 1"),  // IF
      encoded(61, ""),      // TEXT
      "  as written",
      "ENDTEXT",
      encoded(1, ""),  // ELSE
      "   store 1 + ;",
      "      2 to m",  // a continuation line keeps its blanks
      encoded(2, ""),  // ENDIF
      encoded(9, ""),  // DO CASE
      encoded(5, "n = 2"),
      encoded(11, "'two'"),
      encoded(6, ""),  // OTHERWISE
      "do case",       // plain block words count too
      "case t",
      "endc",
      encoded(7, ""),  // ENDCASE
      "",
      "ENDDO",
      encoded(2, ""),  // an ENDIF too many does not go below the margin
      encoded(13, ""),
  };
  std::vector<Fault> faults;
  std::string text = readable_source(lines, faults);
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(text,
            "DO WHILE n < 3\n"
            "   IF n = 1\n"
            "      TEXT\n"
            "  as written\n"
            "      ENDTEXT\n"
            "   ELSE\n"
            "      store 1 + ;\n"
            "      2 to m\n"
            "   ENDIF\n"
            "   DO CASE\n"
            "      CASE n = 2\n"
            "         ? 'two'\n"
            "      OTHERWISE\n"
            "         do case\n"
            "            case t\n"
            "         endc\n"
            "   ENDCASE\n"
            "\n"
            "ENDDO\n"
            "ENDIF\n"
            "RETURN\n");
  // Indenting again changes nothing.
  std::vector<std::string> again;
  for (size_t s = 0, e; s < text.size(); s = e + 1) {
    e = text.find('\n', s);
    again.push_back(text.substr(s, e - s));
  }
  EXPECT_EQ(readable_source(again, faults), text);
}

// Random lines, many of them damaged: every fault names a line that exists
// and was emptied, and nothing reads outside a line.
TEST(PseudoCompiled, RandomLinesEndInFaultsNotCrashes) {
  std::mt19937 random(35);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> lines(random() % 40);
    for (std::string& line : lines) {
      size_t n = random() % 12;
      for (size_t i = 0; i < n; ++i) {
        unsigned r = random() % 4;
        line += static_cast<char>(r == 0   ? 0x80 + random() % 0x50
                                  : r == 1 ? ' ' + random() % 95
                                           : random() % 256);
      }
    }
    std::vector<std::string> decoded = lines;
    std::vector<Fault> faults = decode_lines(decoded);
    for (const Fault& f : faults) {
      ASSERT_GE(f.line, 1);
      ASSERT_LE(static_cast<size_t>(f.line), lines.size());
      EXPECT_TRUE(decoded[static_cast<size_t>(f.line) - 1].empty());
    }
    std::vector<Fault> again;
    readable_source(lines, again);
    EXPECT_EQ(again.size(), faults.size());
  }
}

}  // namespace
