// Statement plans: the interpreter's fast path over the straight-line
// numeric statements that loops are made of,
//
//   STORE I + 1 TO I            SHORT "I", SHORT "I", PUSHNAME 0, INT 1,
//                               BINOP +, STORE 1
//   DO WHILE I < 1000           SHORT "I", PUSHNAME 0, PUSH 1000, BINOP <, JF
//
// The first time the loop reaches such a statement, its instructions are
// decoded into a plan: the names, the number constants read once, the
// operators. Every later time the plan runs the statement
// as one step on small binary numbers (values/small_number.h) and leaves
// the machine exactly as running its instructions one by one would: the
// instruction counter at the STORE or JF, the value stack as it was, the
// variable holding the same bytes, the text cache used in the same order.
//
// A plan runs only when nothing unusual can happen; otherwise the
// instructions run one by one as always, and they alone decide what
// happens (including every error):
// - every name is a numeric field or a memory variable whose number has at
//   most 18 digits, looked up in the same order as the lookup instruction
//   does (fields of the selected area, of the other, then the variables)
//   every time the plan runs: USE, SELECT, RELEASE and RESTORE change it;
// - every constant is a number of at most 18 digits and every result fits
//   the same bounds;
// - the value stack has room for everything the instructions would push;
// - the statement's texts are in the resident text windows;
// - the instructions lie in one code page.
// A STORE to a variable that does not exist yet, or whose new value needs a
// different number of pool blocks, goes through the same store routine as
// the STORE instruction.
//
// A loop whose condition and body are all plans (DO WHILE, STOREs, ENDDO,
// in one code page) and that starts while no file is in use is run whole:
// round after round the condition, each STORE and the JMP's keyboard
// check, with the names looked up once for the whole run of the loop
// (nothing but these plans and the keyboard check runs until the loop
// ends, so what a name means cannot change). A statement its plan cannot
// do hands the machine back to the instructions at that statement. The
// loop's texts are asked for again only when the one window holding them
// all is no longer the most recent (asking then would change nothing), and
// the machine is placed at the JMP only when the keyboard check has
// something to do (a key for polls, a signal, a failed device).
//
// The duties between instructions are the dispatcher's own
// (run/instruction_boundary.h): the loop runner does the JMP's keyboard
// check through the same routine and charges a fuzzing build's instruction
// budget for every instruction it stands for; a statement the budget cannot
// finish is left to the dispatcher. The facts a plan shares with the
// instructions (what a valid STORE name is, the order fields and variables
// are tried in, a short literal's text, a field read as a number) come from
// the functions the instructions use. DBRT_PLANS=verify checks every run of
// a plan against the instructions (run/plan_verify.h).
//
// Plans are kept in a small table indexed by instruction number; the
// program's code never changes during a run, so a plan never goes stale.
// Names are looked up on every run (a remembered table index is only a
// first guess, checked against the name), so RELEASE, CLEAR, RESTORE and
// macros need not tell the plans anything.
#pragma once

// Run by the dispatcher for a short literal or a text constant at
// interp.counter (interp.ip already past it): when a plan for the statement
// starting there exists or can be made, runs the statement and returns true,
// with interp at its last instruction (next_step set for a taken jump).
// Otherwise changes nothing and returns false.
bool run_statement_plan();

// Forgets every plan (a new program is started in the same process) and
// turns plans on or off for the run. Off, every instruction runs one by
// one: the environment variable DBRT_PLANS=off asks for that, so that a
// program's run can be compared with and without plans. Verified
// (DBRT_PLANS=verify), every run of a plan is checked against the
// instructions it stands for (run/plan_verify.h).
void reset_statement_plans(bool enabled, bool verified = false);

// Statements run by plans since the start (DBRT_PLANS=count reports it on
// standard error when the run ends).
long statement_plans_run();
