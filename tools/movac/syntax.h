// The syntax tree of one command file: the structured commands hold their
// blocks, every other command is a leaf holding its argument text, which the
// code generator reads clause by clause.
#pragma once

#include <string>
#include <vector>

#include "source.h"

// Every command word of the language. The command table (command_table.cpp)
// has one row per command; words of four letters or more may be abbreviated to four.
#define MOVAC_COMMANDS(X)                                                                      \
  X(ACCEPT)                                                                                    \
  X(APPEND)                                                                                    \
  X(BROWSE)                                                                                    \
  X(CALL)                                                                                      \
  X(CANCEL)                                                                                    \
  X(CASE)                                                                                      \
  X(CHANGE) X(CLEAR) X(CONTINUE) X(COPY) X(COUNT) X(CREATE) X(DELETE) X(DISPLAY) X(DO) X(EDIT) \
      X(EJECT) X(ELSE) X(ENDCASE) X(ENDDO) X(ENDIF) X(ENDTEXT) X(ERASE) X(EXIT) X(FIND) X(GO)  \
          X(GOTO) X(HELP) X(IF) X(INDEX) X(INPUT) X(INSERT) X(JOIN) X(LIST) X(LOAD) X(LOCATE)  \
              X(LOOP) X(MODIFY) X(NOTE) X(OTHERWISE) X(PACK) X(POKE) X(QUIT) X(READ) X(RECALL) \
                  X(REINDEX) X(RELEASE) X(REMARK) X(RENAME) X(REPLACE) X(REPORT) X(RESET)      \
                      X(RESTORE) X(RETURN) X(SAVE) X(SELECT) X(SET) X(SKIP) X(SORT) X(STORE)   \
                          X(SUM) X(TEXT) X(TOTAL) X(UPDATE) X(USE) X(WAIT)

enum class Cmd {
#define MOVAC_ENUM(name) name,
  MOVAC_COMMANDS(MOVAC_ENUM)
#undef MOVAC_ENUM
      QUESTION,     // ?
  DOUBLE_QUESTION,  // ??
  AT,               // @
  COMMENT,          // * and NOTE lines
  UNKNOWN,
  MACRO,  // a line that starts with &: the command itself would come from a macro
};

const char* command_name(Cmd c);

// Where a physical line starts in a logical line: the text from OFFSET on
// (up to the next piece) is LINE's, from its first column.
struct LinePiece {
  size_t offset = 0;
  int line = 0;
};

// A place in a command file, as messages name it.
struct SourcePlace {
  int line = 0;
  int column = 0;  // 1-based; 0 when only the line is known
};

struct Node {
  enum Kind { command, if_block, while_block, case_block, text_block } kind = command;
  int line = 0;                   // first physical line
  std::string text;               // the logical line, continuations joined
  std::vector<LinePiece> pieces;  // the physical lines TEXT is made of, in order
  Cmd cmd = Cmd::UNKNOWN;
  size_t args = 0;          // where the arguments start in text
  std::vector<Node> body;   // IF: then-part; DO WHILE: loop body
  std::vector<Node> other;  // IF: else-part; DO CASE: OTHERWISE
  bool has_other = false;
  std::vector<Node> arms;          // DO CASE: one CASE node each, its block in body
  std::vector<std::string> lines;  // TEXT: the lines up to ENDTEXT
  int end_line = 0;                // the closing line (ENDIF, ENDDO, ENDCASE, ENDTEXT)
  std::string end_text;

  // The physical line and column of position POS of TEXT (npos: the first
  // line, no column).
  SourcePlace place(size_t pos) const;
};

struct Diagnostic {
  std::string file;
  int line = 0;
  std::string message;
  bool warning = false;
  int column = 0;           // 1-based; 0 when the fault has no one place
  std::string source_line;  // the physical line, shown under the message
};

// "FILE:LINE:COLUMN: [warning: ]message", then the source line and a caret
// under the column; without a column "FILE:LINE: message" alone.
std::string diagnostic_text(const Diagnostic& d);

// Builds the tree of a file; structural faults (unknown block ends, blocks
// left open) are added to DIAGNOSTICS.
std::vector<Node> parse_file(const SourceFile& file, std::vector<Diagnostic>& diagnostics);

// The command a logical line starts with, and where its arguments start.
Cmd classify(const std::string& text, size_t& args);
