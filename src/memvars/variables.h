// The memory variable table.
#pragma once

// Marks every variable and every storage chunk free.
void clear_variables();
