// mova-dasm: assembles dCode source into NAME.OV1 and NAME.OV2, disassembles them,
// and prints the opcode reference.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dcode.h"
#include "platform/command_line.h"

namespace {

// Reads the whole file, byte for byte, into out; it returns false only when the file cannot be
// opened.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Truncates or creates the file; the stream's state after the write is the result, so a failed
// open or a failed write both give false.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Options that cli::parse recognises; every other word reaches main as an operand in its Arg
// value.
constexpr cli::Option command_options[] = {
    {"version", 0, nullptr, "the version of mova-dasm"},
    {"help", 'h', nullptr, "this text"},
};

std::string usage_text() {
  return "usage: mova-dasm asm SOURCE BASE    write BASE.OV1 and BASE.OV2 from SOURCE\n"
         "       mova-dasm dis BASE           print BASE.OV1/BASE.OV2 as source\n"
         "       mova-dasm opcodes [SRC]      print the opcode reference (Markdown), with the\n"
         "                                    file under SRC (default: this tree's src/) of\n"
         "                                    each handler\n"
         "The assembler and disassembler of the run-time's program files.\n" +
         cli::option_help(command_options) +
         "  --                      ends the options (a file name that starts with '-')\n"
         "Exit status: 0 done, 1 the source does not assemble or a file cannot be read\n"
         "or written, 2 bad command line.\n";
}

// Returns 2, the exit status the help text gives for a bad command line.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "mova-dasm: %s (mova-dasm --help lists the options)\n", message.c_str());
  return 2;
}

int assemble_command(const std::string& source_path, const std::string& base) {
  std::string source, error;
  if (!read_file(source_path, source)) {
    std::fprintf(stderr, "mova-dasm: cannot read %s\n", source_path.c_str());
    return 1;
  }
  ProgramImage image;
  if (!assemble(source, image, error)) {
    // Prints the source path, a colon, then the assembler's message from its fifth character on.
    std::fprintf(stderr, "%s:%s\n", source_path.c_str(), error.substr(4).c_str());
    return 1;
  }
  // OV1 gets the code and OV2 the texts; because of the ||, a failed OV1 write leaves OV2
  // unwritten.
  if (!write_file(base + ".OV1", image.code) || !write_file(base + ".OV2", image.texts)) {
    std::fprintf(stderr, "mova-dasm: cannot write %s.OV1/.OV2\n", base.c_str());
    return 1;
  }
  return 0;
}

int disassemble_command(const std::string& base) {
  ProgramImage image;
  std::string code, texts;
  if (!read_file(base + ".OV1", code) || !read_file(base + ".OV2", texts)) {
    std::fprintf(stderr, "mova-dasm: cannot read %s.OV1/.OV2\n", base.c_str());
    return 1;
  }
  image.code.assign(code.begin(), code.end());
  // Keeps only whole groups of three bytes before disassembling: a 10-byte OV1 is disassembled as
  // 9 bytes.
  image.code.resize(image.code.size() / 3 * 3);
  image.texts.assign(texts.begin(), texts.end());
  std::fputs(disassemble(image).c_str(), stdout);
  return 0;
}

int opcodes_command(const std::string& source_dir) {
  std::string out, error;
  if (!opcode_reference(source_dir, out, error)) {
    std::fprintf(stderr, "mova-dasm: %s\n", error.c_str());
    return 1;
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace

// Exits with 0 on success, 1 when a command fails and 2 for a bad command line.
int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::vector<cli::Arg> args;
  std::string error;
  if (!cli::parse(words, command_options, args, error)) return usage_error(error);
  std::vector<std::string> operands;
  // A help or version argument ends the run at once, whichever comes first, even when operands
  // were given.
  for (const cli::Arg& a : args) {
    if (a.is("help")) {
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    }
    if (a.is("version")) {
      std::fputs(cli::version_line("mova-dasm").c_str(), stdout);
      return 0;
    }
    operands.push_back(a.value);
  }
  if (operands.empty()) return usage_error("no command given (asm, dis or opcodes)");
  const std::string& cmd = operands[0];
  const size_t n = operands.size();
  // With no operand after opcodes, the handlers' files are looked up under the built-in
  // DASM_SOURCE_DIR.
  if (cmd == "opcodes" && n <= 2) return opcodes_command(n == 2 ? operands[1] : DASM_SOURCE_DIR);
  if (cmd == "asm" && n == 3) return assemble_command(operands[1], operands[2]);
  if (cmd == "dis" && n == 2) return disassemble_command(operands[1]);
  // A known command reaches this point only with the wrong count: "dis a b" has n = 3, so it is
  // reported as the wrong number of operands for dis.
  if (cmd != "opcodes" && cmd != "asm" && cmd != "dis")
    return usage_error("unknown command " + cmd + " (asm, dis or opcodes)");
  return usage_error("wrong number of operands for " + cmd);
}
