// dasm: assembles dCode source into NAME.OV1 and NAME.OV2, disassembles them,
// and prints the opcode reference.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "dcode.h"

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int usage() {
  std::fputs(
      "usage: dasm asm SOURCE BASE    write BASE.OV1 and BASE.OV2 from SOURCE\n"
      "       dasm dis BASE           print BASE.OV1/BASE.OV2 as source\n"
      "       dasm opcodes [SRC]      print the opcode reference (Markdown), with the file\n"
      "                               under SRC (default: this tree's src/) of each handler\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "opcodes" && argc <= 3) {
    std::string out, error;
    if (!opcode_reference(argc == 3 ? argv[2] : DASM_SOURCE_DIR, out, error)) {
      std::fprintf(stderr, "dasm: %s\n", error.c_str());
      return 1;
    }
    std::fputs(out.c_str(), stdout);
    return 0;
  }
  if (cmd == "asm" && argc == 4) {
    std::string source, error;
    if (!read_file(argv[2], source)) {
      std::fprintf(stderr, "dasm: cannot read %s\n", argv[2]);
      return 1;
    }
    ProgramImage image;
    if (!assemble(source, image, error)) {
      std::fprintf(stderr, "%s:%s\n", argv[2], error.substr(4).c_str());
      return 1;
    }
    std::string base = argv[3];
    if (!write_file(base + ".OV1", image.code) || !write_file(base + ".OV2", image.texts)) {
      std::fprintf(stderr, "dasm: cannot write %s.OV1/.OV2\n", base.c_str());
      return 1;
    }
    return 0;
  }
  if (cmd == "dis" && argc == 3) {
    ProgramImage image;
    std::string code, texts, base = argv[2];
    if (!read_file(base + ".OV1", code) || !read_file(base + ".OV2", texts)) {
      std::fprintf(stderr, "dasm: cannot read %s.OV1/.OV2\n", base.c_str());
      return 1;
    }
    image.code.assign(code.begin(), code.end());
    image.code.resize(image.code.size() / 3 * 3);
    image.texts.assign(texts.begin(), texts.end());
    std::fputs(disassemble(image).c_str(), stdout);
    return 0;
  }
  return usage();
}
