// Record listings and their totals: the record lines of LIST and DISPLAY,
// COUNT, SUM and DISPLAY STRUCTURE. The record loops, scopes and conditions
// are compiled into ordinary instructions; each handler here prints or adds
// one step of them.
#pragma once

#include <cstdint>

// The five SUM accumulators, each an internal number with room for 130
// bytes (type byte, two header bytes, up to 126 digits, terminator).
inline constexpr int sum_accumulators = 5;
inline constexpr int sum_accumulator_size = 130;

struct ListingState {
  uint16_t count = 0;  // COUNT: records counted since the last result
  uint8_t sums[sum_accumulators][sum_accumulator_size]{};
};

extern ListingState listing;

// The internal zero: type byte 0xCE, header bytes 0x80 and 0xC0.
void set_internal_zero(uint8_t* accumulator);

// True when the value at pos is a numeric field text that holds an
// overflow mark ("*"): the stored number was too wide for its field, and
// reading it as a number would give 0.
bool is_overflowed_number(int pos);

// Adds the number at value_pos to the internal number in accumulator
// (type byte, data, terminator; room for size bytes). Error 22 when the sum's
// text (header bytes and digits) would reach text_limit characters.
void add_to_accumulator(uint8_t* accumulator, int value_pos, int text_limit);
