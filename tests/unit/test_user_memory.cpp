// User memory and machine-code calls: what a routine may not do, the address
// checks of POKE, PEEK(), SET CALL TO and CALL, and LOAD of HEX files, good
// and damaged. The routines are 8086 bytes assembled with nasm; the source
// is in each row's comment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/machine/user_memory.h"
#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "platform/files.h"
#include "test_error_support.h"
#include "values/stack.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t routine_at = 1000;  // 0x3E8

class UserMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_user_memory();
    reset_value_stack();
    interp = Interpreter{};
  }
  // Puts the routine at routine_at, marks the prologue's place and the block,
  // and runs CALL without a variable. Returns the error, or 0.
  int call(const Bytes& code, std::string* text = nullptr) {
    std::memcpy(user_memory.bytes + routine_at, code.data(), code.size());
    for (int i = 0; i < prologue_size; ++i)
      user_memory.bytes[routine_at - prologue_size + i] = 0xA0 + i;
    user_memory.call_address = routine_at;
    user_memory.call_block[0] = 0xFF;
    try {
      call_routine();
    } catch (const NumberedError& e) {
      if (text) *text = e.text;
      return e.number;
    }
    return 0;
  }
  void expect_restored() {
    for (int i = 0; i < prologue_size; ++i)
      EXPECT_EQ(user_memory.bytes[routine_at - prologue_size + i], 0xA0 + i) << i;
    EXPECT_EQ(std::memcmp(user_memory.call_block, user_memory.bytes, call_block_size), 0);
  }
};

struct StopCase {
  const char* what;
  Bytes code;
  int error;
  const char* text;  // the error's text, or nullptr when the call returns
};

TEST_F(UserMemoryTest, WhatARoutineMayNotDoEndsTheCallWithANamedError) {
  const StopCase cases[] = {
      // retf
      {"far return", {0xCB}, 0, nullptr},
      // ret: a near return off the entry frame counts as the return
      {"near return", {0xC3}, 0, nullptr},
      // mov ax,0b800h / mov es,ax / mov byte [es:0],65 / retf
      {"write outside",
       {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26, 0xC6, 0x06, 0x00, 0x00, 0x41, 0xCB},
       err_routine_stopped,
       " : machine routine wrote outside user memory (linear address B8000H) at 1000:03ED"},
      // mov ax,0b800h / mov ds,ax / mov al,[0] / retf
      {"read outside",
       {0xB8, 0x00, 0xB8, 0x8E, 0xD8, 0xA0, 0x00, 0x00, 0xCB},
       err_routine_stopped,
       " : machine routine read outside user memory (linear address B8000H) at 1000:03ED"},
      // mov word [0ffffh],1 / retf: a word that runs past the segment's end
      {"word across the end",
       {0xC7, 0x06, 0xFF, 0xFF, 0x01, 0x00, 0xCB},
       err_routine_stopped,
       " : machine routine wrote outside user memory (linear address 1FFFFH) at 1000:03E8"},
      // jmp 0b800h:0
      {"jump outside",
       {0xEA, 0x00, 0x00, 0x00, 0xB8},
       err_routine_stopped,
       " : machine routine jumped outside user memory (linear address B8000H) at B800:0000"},
      // mov ah,9 / int 21h / retf
      {"DOS call",
       {0xB4, 0x09, 0xCD, 0x21, 0xCB},
       err_routine_stopped,
       " : machine routine called interrupt 21H at 1000:03EA"},
      // int3
      {"breakpoint",
       {0xCC},
       err_routine_stopped,
       " : machine routine called interrupt 3H at 1000:03E8"},
      // hlt
      {"HLT",
       {0xF4},
       err_routine_stopped,
       " : machine routine halted the processor (HLT) at 1000:03E8"},
      // xor bl,bl / div bl / retf
      {"division by zero",
       {0x30, 0xDB, 0xF6, 0xF3, 0xCB},
       err_routine_stopped,
       " : machine routine divided by zero at 1000:03EA"},
      // aam 0 / retf: the base of AAM is the divisor
      {"AAM with base 0",
       {0xD4, 0x00, 0xCB},
       err_routine_stopped,
       " : machine routine divided by zero at 1000:03E8"},
      // aam 10 / retf: an ordinary AAM returns
      {"AAM with base 10", {0xB0, 0x2A, 0xD4, 0x0A, 0xCB}, 0, nullptr},
      // mov dx,8000h / xor ax,ax / mov bx,-1 / idiv bx: 80000000h / -1
      {"IDIV overflow",
       {0xBA, 0x00, 0x80, 0x31, 0xC0, 0xBB, 0xFF, 0xFF, 0xF7, 0xFB, 0xCB},
       err_routine_stopped,
       " : machine routine overflowed a division (a quotient too large for its register) at "
       "1000:03F0"},
      // mov ax,8000h / mov bl,-1 / idiv bl: 8000h / -1 does not fit a byte
      {"byte IDIV overflow",
       {0xB8, 0x00, 0x80, 0xB3, 0xFF, 0xF6, 0xFB, 0xCB},
       err_routine_stopped,
       " : machine routine overflowed a division (a quotient too large for its register) at "
       "1000:03ED"},
      // mov dx,1 / xor ax,ax / mov cx,1 / div cx: 10000h / 1 needs 17 bits
      {"DIV overflow",
       {0xBA, 0x01, 0x00, 0x31, 0xC0, 0xB9, 0x01, 0x00, 0xF7, 0xF1, 0xCB},
       err_routine_stopped,
       " : machine routine overflowed a division (a quotient too large for its register) at "
       "1000:03F0"},
      // xor dx,dx / mov ax,5 / xor cx,cx / div cx: a word divisor of 0
      {"word DIV by zero",
       {0x31, 0xD2, 0xB8, 0x05, 0x00, 0x31, 0xC9, 0xF7, 0xF1, 0xCB},
       err_routine_stopped,
       " : machine routine divided by zero at 1000:03EF"},
      // mov bx,2000 / mov word [bx+2],0 / div word [bx+2]: a memory divisor
      // of 0, found through the address mode
      {"DIV by a word in memory",
       {0xBB, 0xD0, 0x07, 0xC7, 0x47, 0x02, 0x00, 0x00, 0xF7, 0x77, 0x02, 0xCB},
       err_routine_stopped,
       " : machine routine divided by zero at 1000:03F0"},
      // mov word [2000],7 / mov ax,700 / cs: div byte [2000]: 700 / 7 = 100
      {"DIV by a byte in memory, segment override",
       {0xC7, 0x06, 0xD0, 0x07, 0x07, 0x00, 0xB8, 0xBC, 0x02, 0x2E, 0xF6, 0x36, 0xD0, 0x07, 0xCB},
       0,
       nullptr},
      // mov eax,1 / retf: a 386 operand-size prefix
      {"operand size prefix",
       {0x66, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xCB},
       err_routine_stopped,
       " : machine routine met an instruction the 8086 does not have at 1000:03E8"},
      // mov ecx,-1 / a32 rep stosb: would count four thousand million times
      {"address size prefix",
       {0x66, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0x67, 0xF3, 0xAA},
       err_routine_stopped,
       " : machine routine met an instruction the 8086 does not have at 1000:03E8"},
      // rep a32 stosb: the prefix after REP is seen too
      {"prefix after REP",
       {0xF3, 0x67, 0xAA, 0xCB},
       err_routine_stopped,
       " : machine routine met an instruction the 8086 does not have at 1000:03E8"},
      // mov eax,cr0 (0F 20 C0)
      {"two-byte opcode",
       {0x0F, 0x20, 0xC0, 0xCB},
       err_routine_stopped,
       " : machine routine met an instruction the 8086 does not have at 1000:03E8"},
      // l: push ax / jmp l
      {"stack overflow",
       {0x50, 0xEB, 0xFD},
       err_routine_stopped,
       " : machine routine ran out of its stack of 4096 bytes at 1000:03E8"},
      // in ax,60h / out 61h,ax / mov [1],ax / retf: no device, all ones
      {"I/O ports", {0xE5, 0x60, 0xE7, 0x61, 0xA3, 0x01, 0x00, 0xCB}, 0, nullptr},
  };
  for (const StopCase& c : cases) {
    SetUp();
    std::string text;
    EXPECT_EQ(call(c.code, &text), c.error) << c.what;
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.what;
    }
    expect_restored();
  }
  // The I/O row read all ones into the block.
  EXPECT_EQ(user_memory.call_block[1], 0xFF);
  EXPECT_EQ(user_memory.call_block[2], 0xFF);
}

TEST_F(UserMemoryTest, RegistersAreFreshForEachCall) {
  // mov ax,1234h / mov ds,ax / retf: DS changed inside, gone at the next call
  EXPECT_EQ(call({0xB8, 0x34, 0x12, 0x8E, 0xD8, 0xCB}), 0);
  // mov [1],cx / mov [3],bx / mov [5],ds / retf: CX and DS are the segment,
  // BX is 0
  EXPECT_EQ(call({0x89, 0x0E, 0x01, 0x00, 0x89, 0x1E, 0x03, 0x00, 0x8C, 0x1E, 0x05, 0x00, 0xCB}),
            0);
  const uint8_t* b = user_memory.call_block;
  EXPECT_EQ(b[1] | b[2] << 8, 0x1000);
  EXPECT_EQ(b[3] | b[4] << 8, 0);
  EXPECT_EQ(b[5] | b[6] << 8, 0x1000);
}

TEST_F(UserMemoryTest, CallAddressesBelow262AreRefused) {
  for (uint16_t a : {0, 5, 6, 100, 261}) {
    user_memory.call_address = a;
    try {
      call_routine();
      ADD_FAILURE() << a;
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.number, err_call_address) << a;
    }
  }
  // 262: the prologue lies at 256 to 261, just above the block.
  user_memory.bytes[262] = 0xCB;
  user_memory.call_address = 262;
  call_routine();
  EXPECT_EQ(user_memory.bytes[256], 0);
}

// A number as a numeric field's text, which pop_integer reads like any.
void push_number(unsigned n) {
  push_byte('N');
  for (char c : std::to_string(n)) push_byte(static_cast<uint8_t>(c));
  end_value();
}

int run_op(void (*op)(), int operand) {
  interp.operand = static_cast<uint16_t>(operand);
  return error_of(op);
}

TEST_F(UserMemoryTest, AddressesOutsideUserMemoryAreRefused) {
  struct Row {
    const char* what;
    std::vector<unsigned> pushed;
    void (*op)();
    int operand;
    int error;
  };
  const Row rows[] = {
      {"POKE at 65535", {65535, 7}, op_poke, 2, 0},
      {"POKE at 65536", {65536, 7}, op_poke, 2, err_address_outside},
      {"POKE running past 65535", {65535, 7, 8}, op_poke, 3, err_address_outside},
      {"POKE of no values", {65535}, op_poke, 1, 0},
      {"POKE of 131 values", std::vector<unsigned>(132, 1), op_poke, 132, 25},
      {"PEEK 65535", {65535}, op_peek, 0, 0},
      {"PEEK 65536", {65536}, op_peek, 0, err_address_outside},
      {"SET CALL TO 65535", {65535}, op_set_call, 0, 0},
      {"SET CALL TO 70000", {70000}, op_set_call, 0, err_address_outside},
  };
  for (const Row& r : rows) {
    reset_value_stack();
    for (unsigned v : r.pushed) push_number(v);
    EXPECT_EQ(run_op(r.op, r.operand), r.error) << r.what;
  }
  EXPECT_EQ(user_memory.bytes[65535], 7);
  EXPECT_EQ(user_memory.call_address, 65535);
  // POKE with 130 values fills 1000 to 1129; the value on top is the last.
  reset_value_stack();
  push_integer(1000);
  for (unsigned i = 0; i < 130; ++i) push_integer(i + 256);
  EXPECT_EQ(run_op(op_poke, 131), 0);
  EXPECT_EQ(user_memory.bytes[1000], 0);
  EXPECT_EQ(user_memory.bytes[1129], 129);
  // PEEK of a character value: the invalid value, no error.
  reset_value_stack();
  push_character("12");
  EXPECT_EQ(run_op(op_peek, 0), 0);
  EXPECT_EQ(type_of(pop_value()), 'X');
}

class HexLoadTest : public UserMemoryTest {
 protected:
  void SetUp() override {
    UserMemoryTest::SetUp();
    char tmpl[] = "/tmp/hexload-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    platform::map_drive('H', dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes the text as H:T.HEX and loads it; returns the error or 0.
  int load(const std::string& text, std::string* message = nullptr) {
    std::ofstream(dir_ + "/T.HEX", std::ios::binary) << text;
    try {
      load_hex_file("H:T.HEX");
    } catch (const NumberedError& e) {
      if (message) *message = e.text;
      return e.number;
    }
    return 0;
  }
  std::string dir_;
};

TEST_F(HexLoadTest, RecordsAfterTheSecondColonAreLoaded) {
  struct Row {
    const char* what;
    const char* text;
    int error;
    uint16_t address;
    Bytes expected;  // at address after the load
  };
  const Row rows[] = {
      {"first line a data record: passed over",
       ":02100000AABB89\r\n:02200000CCDD33\r\n:00000001FF\r\n",
       0,
       0x1000,
       {0, 0, 0}},
      {"the second record is loaded",
       ":02100000AABB89\r\n:02200000CCDD33\r\n:00000001FF\r\n",
       0,
       0x2000,
       {0xCC, 0xDD, 0}},
      {"one record and the end record: nothing",
       ":02300000AABB89\n:00000001FF\n",
       0,
       0x3000,
       {0, 0}},
      {"checksum and line end not checked",
       ":00\n:0140001234XYZ\n:024001005678ZZ:00",
       0,
       0x4000,
       {0x34, 0x56, 0x78}},
      {"lower-case digits", ":00\n:01500000ab\n:00", 0, 0x5000, {0xab}},
      {"no end record: every whole record loaded",
       ":00\n:0260000001020A\n:0160100399",
       0,
       0x6000,
       {1, 2}},
      {"ends right after a colon", ":00\n:0170000111\n:", 0, 0x7000, {0x11}},
      {"fewer than two colons: nothing", ":02800000AABB", 0, 0x8000, {0, 0}},
      {"a record at the very top", ":00\n:02FFFE00EEFF\n:00", 0, 0xFFFE, {0xEE, 0xFF}},
      {"record past 65535",
       ":00\n:01A0000011\n:02FFFF00EEFF\n:00",
       err_hex_file_damaged,
       0xA000,
       {0x11}},
      {"record cut off in its data",
       ":00\n:01B0000022\n:04B0010011",
       err_hex_file_damaged,
       0xB000,
       {0x22, 0, 0}},
      {"record cut off in its length", ":00\n:0", err_hex_file_damaged, 0, {}},
      {"record cut off in its address", ":00\n:02C0", err_hex_file_damaged, 0, {}},
  };
  for (const Row& r : rows) {
    reset_user_memory();
    std::string message;
    EXPECT_EQ(load(r.text, &message), r.error) << r.what << message;
    for (size_t i = 0; i < r.expected.size(); ++i)
      EXPECT_EQ(user_memory.bytes[r.address + i], r.expected[i]) << r.what << " byte " << i;
  }
  // Nothing of a refused record reaches memory, and the error names the file.
  reset_user_memory();
  std::string message;
  EXPECT_EQ(load(":00\n:02FFFF00EEFF\n:00", &message), err_hex_file_damaged);
  EXPECT_EQ(user_memory.bytes[0xFFFF], 0);
  EXPECT_EQ(message, " : HEX record runs past address 65535 : H:T.HEX");
}

TEST_F(HexLoadTest, AMissingFileIsError49) {
  try {
    load_hex_file("H:NONE.HEX");
    ADD_FAILURE();
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, 49);
    EXPECT_EQ(e.text, "H:NONE.HEX");
  }
}

}  // namespace
