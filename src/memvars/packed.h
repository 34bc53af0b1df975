// Packed numbers: 6 bytes, an exponent byte and 10 BCD digits. Used by memory
// files, numeric index keys and the CALL parameter block.
#pragma once

#include <cstdint>

// Packs the number at vstack.operand_a into out[6].
void pack_number(uint8_t out[6]);
// Pushes the number packed in in[6] as an internal number with dec decimals.
void unpack_number(const uint8_t in[6], int dec);
