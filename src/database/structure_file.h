// Structure files: one record per field of the structure they describe
// (COPY STRUCTURE EXTENDED writes them, CREATE FROM and the data tool read
// them; structure_from_file is declared with the bulk helpers).
#pragma once

#include <cstdint>

#include "database/dbf.h"

// The header of a structure file: FIELD:NAME, FIELD:TYPE, FIELD:LEN and
// FIELD:DEC.
void structure_header(DbfHeader& h);
// A width or a number of decimals as FIELD:LEN and FIELD:DEC hold it: three
// digits.
void put_three_digits(uint8_t* p, int v);
