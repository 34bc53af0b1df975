// Structure files: one record per field of the structure they describe
// (COPY STRUCTURE EXTENDED writes them, CREATE FROM and the data tool read
// them; structure_from_file is declared with the bulk helpers).
#pragma once

#include <cstdint>

#include "database/dbf.h"

// The widest fields a structure may have.
inline constexpr int max_numeric_width = 120;
inline constexpr int max_character_width = 254;

// Writes a new empty data file whole under name: the header h and 503
// bytes of end mark (error 48 when it cannot be made, 52 when it cannot be
// written). CREATE FROM and CREATE make their files with it.
void write_empty_file(const char* name, const DbfHeader& h);

// The header of a structure file: FIELD:NAME, FIELD:TYPE, FIELD:LEN and
// FIELD:DEC.
void structure_header(DbfHeader& h);
// A width or a number of decimals as FIELD:LEN and FIELD:DEC hold it: three
// digits.
void put_three_digits(uint8_t* p, int v);
