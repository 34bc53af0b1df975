// DBRT_PLANS=verify: every run of a statement plan checked against the
// instructions it stands for.
//
// The machine state the plan starts from is kept; the plan runs; what it
// left is noted and the kept state put back; the instructions then run one
// by one (run_instructions) as many as the plan stood for, and what they
// left is compared with what the plan left: where the machine goes next,
// the memory variables by name and value, the value stack, the last field's
// width, the code and text caches (which pages and windows, in which order,
// and how many reads), an error raised and where, and in fuzzing builds the
// instruction budget. The run then goes on from what the instructions left,
// so that a verified run does what a run without plans does.
//
// A difference ends the run with status exit_plan_differs, after a line on
// standard error naming the statement by its first instruction and what
// differs.
#pragma once

// plan runs a plan from the state the dispatcher has read a statement's
// first instruction in and returns whether it ran; while it runs,
// instructions grows by the instructions it stood for. Returns what plan
// returned; the machine is then as the instructions left it.
bool run_checked_plan(bool (*plan)(), const long& instructions);
