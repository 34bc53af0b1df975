// Packed numbers: the 6-byte form that memory files, numeric index keys and
// the CALL parameter block carry.
//
//   byte   content
//   0      exponent: bit 7 = negative; bits 0-6 = 0x3F + k, where the value
//          is 0.m1m2...m10 x 10^k (k = integer digits for a number of 1 or
//          more, minus the zeros after the point for one below 1)
//   1-5    mantissa digits m1 to m10, two per byte, high half first (BCD)
//
// m1 is the first significant digit; later digits than the tenth are dropped
// without rounding. Zero is six 0x00 bytes. The decimal count is not part of
// the form and travels beside it.
#pragma once

#include <cstdint>

inline constexpr int packed_size = 6;

// Packs the number at vstack.operand_a (internal or text form) into out and
// returns its decimal count.
int pack_number(uint8_t out[packed_size]);

// Pushes the complete value (type byte 0xCE included) of the number packed
// in `in`, with dec decimals. A BCD half above 9 reads as 0; an exponent of
// more than 63 integer digits or dec above 63 raise error 22.
void unpack_number(const uint8_t in[packed_size], int dec);

// True when unpack_number takes `in` with dec decimals as a well-formed
// number: every half a decimal digit, at most 63 integer digits, dec at most
// 63.
bool packed_is_valid(const uint8_t in[packed_size], int dec);
