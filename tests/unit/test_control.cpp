// The pieces of control flow that need no program file: the truth table of
// the conditional jump, the call-stack limit, the NEXT counters, the keyboard
// check against a key script, and the message line of every error number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/opcode_handlers.h"
#include "core/opcodes.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/control.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "startup/start.h"
#include "values/stack.h"

namespace {

void use_keys(const std::string& script) {
  std::vector<platform::ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(platform::parse_key_script(script, keys, error)) << error;
  platform::install_console(platform::make_headless_console(std::move(keys)));
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_keys("");
    platform::type_ahead_clear();
    reset_value_stack();
    interp = Interpreter{};
    control = ControlState{};
    abort_in_progress = false;
    output.device_mask = device_console;
  }
  std::string row(int r) { return platform::console().screen.row_text(r); }
};

// Pushes a value given as its type byte and data bytes.
void push_raw(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) push_byte(b);
  end_value();
}

TEST_F(ControlTest, ConditionalJumpTruthTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    bool jumps;
  } cases[] = {
      {"logical T", {'L', 'T'}, false},
      {"logical y", {'L', 'y'}, false},
      {"logical F", {'L', 'F'}, true},
      {"logical N", {'L', 'N'}, true},
      {"logical other", {'L', '?'}, true},
      {"internal zero", {0xCE, 0x80, 0xC0}, true},
      {"internal 7", {0xCE, 0x80, 0x81, '7'}, false},
      {"internal -0.5", {0xCE, 0xC1, 0x80, '5'}, false},
      {"field text 0.00", {'N', ' ', '0', '.', '0', '0'}, true},
      {"field text 10", {'N', ' ', '1', '0'}, false},
      {"character", {'C', 'A'}, false},
      {"empty character", {'C'}, false},
  };
  for (const Case& c : cases) {
    reset_value_stack();
    for (uint8_t b : c.value) push_byte(b);
    end_value();
    interp.next_step = step_advance;
    op_jump_if_false();
    EXPECT_EQ(interp.next_step, c.jumps ? step_jump : step_advance) << c.what;
    EXPECT_EQ(vstack.top, 0) << c.what << ": the value is popped";
  }
}

TEST_F(ControlTest, ConditionalJumpOnUndefinedOrInvalidIsError10) {
  for (uint8_t type : {uint8_t{'U'}, uint8_t{'X'}}) {
    reset_value_stack();
    push_raw({type});
    try {
      op_jump_if_false();
      FAIL() << "no error for type " << type;
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.number, 10);
    }
  }
}

TEST_F(ControlTest, CallStackHoldsThirtyAndRefusesMore) {
  for (int i = 0; i < call_stack_size; ++i) push_return(100 + i);
  EXPECT_EQ(control.depth, 30);
  try {
    push_return(999);
    FAIL() << "a 31st return position was accepted";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number, err_call_stack_full);
    EXPECT_NE(error_message(e.number, e.text.c_str()).find("30 nested"), std::string::npos);
  }
  EXPECT_EQ(control.depth, 30);
  EXPECT_EQ(control.call_stack[29], 129);
}

TEST_F(ControlTest, PlainNextScopeCountsDownToItsJump) {
  // NEXT 3: the count-down at the end of records 1 and 2 goes on, the third ends.
  start_next_scope(3, false);
  std::vector<uint8_t> steps;
  for (int record = 1; record <= 3; ++record) {
    interp.next_step = step_advance;
    op_next_step();
    steps.push_back(interp.next_step);
  }
  EXPECT_EQ(steps, (std::vector<uint8_t>{step_advance, step_advance, step_jump}));
  EXPECT_EQ(control.slot_count, 0) << "the plain scope leaves the slot count alone";
}

TEST_F(ControlTest, NextZeroIsTakenAsOneWithAMessage) {
  start_next_scope(0, false);
  EXPECT_EQ(control.next_count, 0);
  EXPECT_EQ(row(1), "Illegal scope number, Assumed 1");
  op_next_step();
  EXPECT_EQ(interp.next_step, step_jump);
}

TEST_F(ControlTest, SlotScopeCountsIntoTheSlotCounter) {
  start_next_scope(2, true);
  EXPECT_EQ(control.slot_count, 1);
  EXPECT_EQ(control.next_count, 0);
  // Slot 1 is not set: when the count is used up, 48 does nothing at all.
  interp.operand = 1;
  op_next_slot();
  EXPECT_EQ(control.slot_count, 0);
  op_next_slot();
  EXPECT_EQ(interp.next_step, step_advance);
  EXPECT_EQ(control.slot_count, 0);
}

TEST_F(ControlTest, ExitSlotIsRelativeToTheSettingInstruction) {
  interp.counter = 1000;
  interp.operand = static_cast<uint16_t>(-40);
  op_set_slot0();
  interp.operand = 25;
  op_set_slot1();
  EXPECT_EQ(control.exit_slot[0], 960);
  EXPECT_EQ(control.exit_slot[1], 1025);
}

TEST_F(ControlTest, TypedLetterReachesInkeyOnce) {
  use_keys("{~q}");
  keyboard_check();
  keyboard_check();  // nothing more ready: q stays waiting
  op_inkey();
  op_inkey();
  int second = pop_value();
  int first = pop_value();
  EXPECT_EQ(type_of(first), 'C');
  EXPECT_STREQ(value_text(first), "q");
  EXPECT_EQ(value_data(second)[0], 0xFF);
  EXPECT_EQ(value_data(second)[1], 0);
}

// The keyboard check skips the console while poll_may_find_key is false, so
// the flag must be false only when a poll would find nothing: across
// waiting reads, polled keys, a special key's scan code still to come, the
// script's end and a newly installed console.
TEST_F(ControlTest, PollHintIsFalseOnlyWhenAPollFindsNothing) {
  auto poll = [] {
    const bool hint = platform::poll_may_find_key;
    const int key = platform::poll_console();
    if (!hint) {
      EXPECT_EQ(platform::poll_pending_or_console(), 0);
    }
    return std::pair{hint, key};
  };
  use_keys("a{~F10}{~b}c{~d}");
  EXPECT_EQ(poll(), std::pair(false, 0));
  EXPECT_EQ(platform::wait_raw_key().ch, 'a');
  EXPECT_EQ(poll(), std::pair(true, 0));  // F10: no character, its scan code next
  EXPECT_EQ(poll(), std::pair(true, 0x44));
  EXPECT_EQ(poll(), std::pair(true, int{'b'}));
  EXPECT_EQ(poll(), std::pair(false, 0));  // c is for a waiting read
  EXPECT_EQ(platform::wait_raw_key().ch, 'c');
  EXPECT_EQ(poll(), std::pair(true, int{'d'}));
  EXPECT_EQ(poll(), std::pair(false, 0));  // used up
  use_keys("{~x}");
  EXPECT_EQ(poll(), std::pair(true, int{'x'}));
}

// Keys the check sees wait, oldest first, for INKEY() and the reads that
// wait for a key; a special key keeps its scan code; the queue holds 64.
TEST_F(ControlTest, KeysTypedAheadWaitOldestFirst) {
  use_keys("{~1}{~2}{~F10}{~x}{~\n}{~9}");
  for (int i = 0; i < 7; ++i) keyboard_check();  // F10 takes two polls
  op_inkey();
  EXPECT_STREQ(value_text(pop_value()), "1");
  EXPECT_EQ(read_key(), '2');
  EXPECT_EQ(read_key(), key_codes[0x44]);  // F10 through the key table
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(read_key(), 0x0D);
  op_inkey();
  EXPECT_STREQ(value_text(pop_value()), "9");
  op_inkey();
  EXPECT_EQ(value_data(pop_value())[0], 0xFF);  // none waits

  std::string many;
  for (int i = 0; i < platform::type_ahead_size + 6; ++i)
    many += "{~" + std::string(1, 'a' + i % 26) + "}";
  use_keys(many);
  for (int i = 0; i < platform::type_ahead_size + 6; ++i) keyboard_check();
  int kept = 0;
  for (; platform::type_ahead_waiting(); ++kept)
    EXPECT_EQ(platform::type_ahead_take().ch, 'a' + kept % 26);
  EXPECT_EQ(kept, platform::type_ahead_size);  // the keys past the 64th are dropped
}

// ESC's question is answered by a key typed after it, not by one typed
// ahead for the program.
TEST_F(ControlTest, EscapeQuestionPassesOverTypedAheadKeys) {
  use_keys("{~y}{~ESC}n");
  keyboard_check();
  keyboard_check();  // "Are you sure?" answered n: the run goes on
  EXPECT_EQ(row(1), "Are you sure? (Y/N)N");
  EXPECT_EQ(platform::type_ahead_take().ch, 'y');
}

TEST_F(ControlTest, CtrlPTogglesPrinterAndPausesUntilAnotherKey) {
  // Ctrl-P switches the printer on; during the pause a second Ctrl-P switches
  // it off again; "z" ends the pause and is not kept for INKEY.
  use_keys("{~CTRL-P}{CTRL-P}z");
  keyboard_check();
  EXPECT_FALSE(test_switch(switch_printer));
  EXPECT_FALSE(platform::type_ahead_waiting());
  use_keys("{~CTRL-P}z");
  keyboard_check();
  EXPECT_TRUE(test_switch(switch_printer));
  EXPECT_TRUE(output.device_mask & device_printer);
  clear_switch(switch_printer);
}

TEST_F(ControlTest, CtrlSPausesOnlyWithConsoleOrScreenOutput) {
  // Switches 3 and 4 off: Ctrl-S is ignored and the following key stays unread.
  clear_switch(switch_say_to_screen);
  clear_switch(switch_console);
  use_keys("{~CTRL-S}{~a}");
  keyboard_check();
  keyboard_check();
  EXPECT_EQ(platform::type_ahead_take().ch, 'a');
  // Switch 3 on: Ctrl-S pauses and the key that ends the pause is dropped.
  set_switch(switch_say_to_screen);
  use_keys("{~CTRL-S}a");
  keyboard_check();
  keyboard_check();
  EXPECT_FALSE(platform::type_ahead_waiting());
  set_switch(switch_console);
}

TEST_F(ControlTest, EscapeIsIgnoredWithSwitch5OffAndAnsweredNWithItOn) {
  clear_switch(switch_escape);
  use_keys("{~ESC}");
  keyboard_check();
  EXPECT_EQ(row(0), "");
  set_switch(switch_escape);
  use_keys("{~ESC}n");
  keyboard_check();  // answered N: returns
  EXPECT_EQ(row(1), "Are you sure? (Y/N)N");
}

TEST_F(ControlTest, EscapeAnsweredYEndsTheRunNormally) {
  use_keys("{~ESC}t");
  try {
    keyboard_check();
    FAIL() << "ESC answered T did not end the run";
  } catch (const ProcessEnd& e) {
    EXPECT_EQ(e.status, exit_normal);
  }
}

TEST_F(ControlTest, SetDefaultTakesTheFirstLetterUpperCased) {
  push_character("  b:");
  op_set_default();
  EXPECT_EQ(platform::current_drive(), 'B');
  for (const char* empty : {"", "   "}) {
    push_character(empty);
    try {
      op_set_default();
      FAIL() << "no error for an empty drive name";
    } catch (const NumberedError& e) {
      EXPECT_EQ(e.number, 19);
    }
  }
  EXPECT_EQ(platform::current_drive(), 'B');
}

TEST_F(ControlTest, ResetPopsOneValueOnlyWithOperandZero) {
  push_character("KEEP");
  push_character("A:");
  interp.operand = 0;
  op_reset();
  EXPECT_STREQ(value_text(pop_value()), "KEEP");
  push_character("KEEP");
  interp.operand = 1;
  op_reset();
  EXPECT_STREQ(value_text(pop_value()), "KEEP");
}

TEST_F(ControlTest, ClearGetsOnlyResetsTheInputFieldArea) {
  vstack.low_limit = value_stack_size - 200;
  set_switch(switch_format_procedure);
  interp.operand = 1;
  op_clear();
  EXPECT_EQ(vstack.low_limit, value_stack_size - 1);
  EXPECT_TRUE(test_switch(switch_format_procedure));
  interp.operand = 0;
  op_clear();
  EXPECT_FALSE(test_switch(switch_format_procedure));
}

TEST(ErrorMessages, LineIsFirstTextArgumentAndSuffix) {
  struct Case {
    int number;
    const char* text;
    const char* line;
  } cases[] = {
      {1, "B:SALES.DBF", "File : B:SALES.DBF  is currently open"},
      {5, "X.NDX", "File : X.NDX  does not exist !"},
      {10, nullptr,
       "Either syntax error in expression, or data type mismatch, or variable undefined"},
      {25, nullptr, "Unrecognizable dCode, incompatible OV1 file !"},
      {30, nullptr, "OPERATION ERROR !"},
      {47, " T", "OPERATION ERROR T !"},
      {48, "A:X.DBF", "Error creating file :  A:X.DBF !"},
      {51, "OVERLAY", "Error reading file  : OVERLAY !"},
      {53, "F", "Error positioning in file :  F !"},
      {64, "S", "Creating from : S would end up with more than 1000 bytes per record !"},
      {66, "A:BIG.DBF", "Maximum allowed number of records reached : A:BIG.DBF !"},
      {68, nullptr, "OPERATION ERROR !"},
      {69, "K", "Too many digits : K !"},
      {0, nullptr, "OPERATION ERROR !"},
      {70, nullptr, "OPERATION ERROR !"},
      {-3, "z", "OPERATION ERRORz !"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_message(c.number, c.text), c.line) << c.number;
}

// A slot's mnemonic says what the slot is: an unassigned slot, and only
// one, is UNUSEDn and stops with error 25; an empty one, and only one, is
// NOPn and does nothing (n its number, so that a listing shows which slot a
// damaged program used); every mnemonic names its own slot alone.
TEST(OpcodeTable, MnemonicsSayWhichSlotsAreUnassignedOrEmpty) {
  int unassigned = 0, empty = 0;
  for (int op = 0; op < opcode_count; ++op) {
    const OpcodeInfo& info = opcode_table[op];
    const std::string mnemonic = info.mnemonic;
    EXPECT_EQ(opcode_by_mnemonic(info.mnemonic), op) << mnemonic;
    const bool named_unused = mnemonic == "UNUSED" + std::to_string(op);
    const bool named_nop = mnemonic == "NOP" + std::to_string(op);
    EXPECT_EQ(opcode_handlers[op] == &op_unassigned, named_unused) << op << " " << mnemonic;
    EXPECT_EQ(opcode_handlers[op] == &op_nop, named_nop) << op << " " << mnemonic;
    EXPECT_EQ(mnemonic.rfind("UNUSED", 0) == 0, named_unused) << op << " " << mnemonic;
    EXPECT_EQ(mnemonic.rfind("NOP", 0) == 0, named_nop) << op << " " << mnemonic;
    unassigned += named_unused;
    empty += named_nop;
  }
  // The program files keep a few of each: the assertions above meet both.
  EXPECT_GT(unassigned, 0);
  EXPECT_GT(empty, 0);
}

}  // namespace
