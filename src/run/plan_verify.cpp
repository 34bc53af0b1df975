#include "run/plan_verify.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "machine/caches.h"
#include "core/errors.h"
#include "run/interpreter.h"
#include "memvars/variables.h"
#include "devices/output.h"
#include "values/stack.h"

namespace {

// The state a plan may change, as kept to be put back.
struct Kept {
  Interpreter interp;
  VariableTable variables;
  ValueStack vstack;
  int field_width, field_decimals;
  uint16_t code_tag[cache_entries], text_tag[cache_entries];
  uint8_t code_order[cache_entries], text_order[cache_entries];
  long code_reads, text_reads;
#ifdef MOVA_FUZZING
  long budget;
#endif
};

Kept kept;

void keep() {
  kept.interp = interp;
  kept.variables = variables;
  kept.vstack = vstack;
  kept.field_width = output.last_field_width;
  kept.field_decimals = output.last_field_decimals;
  std::memcpy(kept.code_tag, code_cache.tag, sizeof kept.code_tag);
  std::memcpy(kept.code_order, code_cache.order, sizeof kept.code_order);
  std::memcpy(kept.text_tag, text_cache.tag, sizeof kept.text_tag);
  std::memcpy(kept.text_order, text_cache.order, sizeof kept.text_order);
  kept.code_reads = code_cache.reads;
  kept.text_reads = text_cache.reads;
#ifdef MOVA_FUZZING
  kept.budget = fuzz_instruction_budget;
#endif
}

// Neither side reads a page or a window (a plan runs only on resident
// ones, and the instructions it stands for lie in one page), so the
// buffers themselves are left alone.
void put_back() {
  interp = kept.interp;
  variables = kept.variables;
  vstack = kept.vstack;
  output.last_field_width = kept.field_width;
  output.last_field_decimals = kept.field_decimals;
  std::memcpy(code_cache.tag, kept.code_tag, sizeof kept.code_tag);
  std::memcpy(code_cache.order, kept.code_order, sizeof kept.code_order);
  std::memcpy(text_cache.tag, kept.text_tag, sizeof kept.text_tag);
  std::memcpy(text_cache.order, kept.text_order, sizeof kept.text_order);
  code_cache.reads = kept.code_reads;
  text_cache.reads = kept.text_reads;
#ifdef MOVA_FUZZING
  fuzz_instruction_budget = kept.budget;
#endif
}

// What one side left, in words that can be compared and printed.
struct Outcome {
  std::string position, variables, stack, rest;
  bool failed = false;
  NumberedError error;
};

// Where the machine goes next: the instruction the dispatcher runs after
// this one's next_step, and whether a taken jump's keyboard check comes
// first. A side that did not run leaves the instruction it was read at.
std::string position(bool ran) {
  int32_t next = interp.counter;
  const bool jump = ran && interp.next_step == step_jump;
  if (ran && interp.next_step == step_advance) next += 1;
  if (jump) next += static_cast<int16_t>(interp.operand);
  // Past the instruction run, which for one that went on by itself
  // (positioned) is the next one.
  const long ip_page_offset = interp.ip - code_cache.buffer[0];
  char text[160];
  std::snprintf(text, sizeof text,
                "next instruction %d%s, read at offset %ld, switches %04X, format %d",
                static_cast<int>(next), jump ? " after a jump" : "", ip_page_offset,
                interp.switches, static_cast<int>(interp.format_procedure));
  return text;
}

std::string variables_text() {
  std::string out;
  uint8_t value[stored_value_limit + 1];
  for (int i = 0; i < variable_slots; ++i) {
    if (!entry_in_use(i)) continue;
    const int len = stored_value(i, value);
    out += variables.entries[i].name;
    out += '=';
    for (int k = 0; k < len; ++k) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", value[k]);
      out += hex;
    }
    out += ' ';
  }
  out += "free blocks " + std::to_string(variables.free_blocks);
  return out;
}

std::string stack_text() {
  std::string out = "top " + std::to_string(vstack.top) + ":";
  for (int i = 0; i <= vstack.top && i < value_stack_size; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", vstack.area[i]);
    out += hex;
  }
  return out;
}

std::string rest_text() {
  std::string out = "field " + std::to_string(output.last_field_width) + "," +
                    std::to_string(output.last_field_decimals) + "; code";
  for (int i = 0; i < cache_entries; ++i)
    out += " " + std::to_string(code_cache.tag[code_cache.order[i]]);
  out += " reads " + std::to_string(code_cache.reads) + "; text";
  for (int i = 0; i < cache_entries; ++i)
    out += " " + std::to_string(text_cache.tag[text_cache.order[i]]);
  out += " reads " + std::to_string(text_cache.reads);
#ifdef MOVA_FUZZING
  out += "; budget " + std::to_string(fuzz_instruction_budget);
#endif
  return out;
}

Outcome observe(bool ran, const NumberedError* error) {
  Outcome o;
  if (error) {
    o.failed = true;
    o.error = *error;
    o.position = "error " + std::to_string(error->number) + " (" + error->text +
                 ") at instruction " + std::to_string(interp.counter);
  } else {
    o.position = position(ran);
  }
  o.variables = variables_text();
  o.stack = stack_text();
  o.rest = rest_text();
  return o;
}

[[noreturn]] void differs(int32_t statement, const char* what, const std::string& plan,
                          const std::string& instructions) {
  std::fprintf(stderr,
               "DBRT_PLANS=verify: the plan of the statement at instruction %d differs from its "
               "instructions in %s\n  plan:         %s\n  instructions: %s\n",
               static_cast<int>(statement), what, plan.c_str(), instructions.c_str());
  end_process(exit_plan_differs);
}

void compare(int32_t statement, const Outcome& plan, const Outcome& instructions) {
  if (plan.position != instructions.position)
    differs(statement, "where it goes on", plan.position, instructions.position);
  if (plan.variables != instructions.variables)
    differs(statement, "the memory variables", plan.variables, instructions.variables);
  if (plan.stack != instructions.stack)
    differs(statement, "the value stack", plan.stack, instructions.stack);
  if (plan.rest != instructions.rest)
    differs(statement, "the last field or the caches", plan.rest, instructions.rest);
}

}  // namespace

bool run_checked_plan(bool (*plan)(), const long& instructions) {
  const int32_t statement = interp.counter;
  keep();
  const long before = instructions;
  bool ran = false;
  NumberedError plan_error;
  bool plan_failed = false;
  try {
    ran = plan();
  } catch (const NumberedError& e) {
    plan_error = e;
    plan_failed = true;
  }
  const long count = instructions - before;
  const Outcome by_plan = observe(ran, plan_failed ? &plan_error : nullptr);
  if (!ran && !plan_failed && count == 0) {
    // A plan that did not run leaves the statement to the dispatcher, as
    // it found it. It may have asked for its texts, which the
    // instructions then ask for in the same order: the caches end the same.
    put_back();
    const Outcome untouched = observe(false, nullptr);
    if (by_plan.position != untouched.position || by_plan.variables != untouched.variables ||
        by_plan.stack != untouched.stack)
      compare(statement, by_plan, untouched);
    return false;
  }
  put_back();
  bool failed = false;
  NumberedError error;
  if (count > 0) {
    try {
      run_instructions(count);
    } catch (const NumberedError& e) {
      error = e;
      failed = true;
    }
  }
  compare(statement, by_plan, observe(ran, failed ? &error : nullptr));
  if (failed) throw error;
  return ran;
}
