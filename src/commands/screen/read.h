// The pieces of READ that the record commands (APPEND, EDIT, BROWSE) use to
// run a form of their own through the same field editor and store it the
// same way.
#pragma once

#include <cstdint>

#include "forms/get_list.h"

// Puts back a saved switch word one switch at a time, so that the output
// devices follow switches 4, 10 and 11.
void put_back_switches(uint16_t word);
// Runs the selected format procedure on the hidden page: the @ output goes
// to the screen, the GET list starts empty, and the procedure's RETURN
// brings the run back to the instruction now running, which runs again.
void call_format_procedure();
// The field table of the editor from the GET list, oldest entry first. More
// fields than the table holds stop the run (error 20) before anything is
// edited.
void build_field_table();
// Stores one field's value by the kind of its name (a field of a work area,
// else a memory variable); true when a database field was replaced.
bool store_get_entry(const GetEntry& e);
