#include "run/statement_plans.h"

#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "machine/caches.h"
#include "machine/control.h"
#include "run/instruction_boundary.h"
#include "run/plan_verify.h"
#include "memvars/variables.h"
#include "platform/ascii.h"
#include "platform/little_endian.h"
#include "run/interpreter.h"
#include "values/decimal.h"
#include "values/operator_codes.h"
#include "values/small_number.h"
#include "values/stack.h"

namespace {

constexpr int plan_slots = 128;  // a power of two
constexpr int max_plan_steps = 16;
constexpr int max_plan_texts = 16;
constexpr int max_target_text = 32;
// A plan that found something unusual this many times in a row (a field of
// that name, a variable holding text) is given up for the rest of the run:
// the instructions run one by one, which is always right.
constexpr int bails_allowed = 64;

enum class StepKind : uint8_t { variable, number, arith, compare, logical, negate, logical_not };

struct PlanStep {
  StepKind kind = StepKind::number;
  uint8_t code = 0;  // arithmetic variant, relation or logical variant; variable: lookup prefix
  uint8_t name_len = 0;
  char name[variable_name_length + 1] = {};  // variable: upper case, at most 10 characters
  int hint = -1;                             // variable: the entry found last
  SmallNumber number{};                      // number: its value
};

// seen: the statement has been met once and not decoded yet.
enum class PlanEnd : uint8_t { none, seen, store, jump_if_false };

// unknown: the body's statements are not all decoded yet.
enum class LoopState : uint8_t { unknown, none, ready };
constexpr int max_loop_body = 8;
// Looks for the body this many times before giving up.
constexpr int loop_tries_allowed = 16;

struct Plan {
  int32_t key = 0;  // 1 + the number of the statement's first instruction; 0: no plan
  PlanEnd end = PlanEnd::none;
  uint8_t length = 0;  // instructions, the last one the STORE or JF
  uint8_t step_count = 0;
  uint8_t text_count = 0;
  uint8_t bails = 0;
  bool name_constant = false;  // the steps are a name, a number and an operator
  uint8_t end_opcode = 0;
  uint16_t end_operand = 0;
  int room = 0;  // stack bytes the instructions would need at most
  // STORE: the name as the STORE instruction takes it, and its table key.
  char target_text[max_target_text + 1] = {};
  char target[variable_name_length + 1] = {};
  uint8_t target_len = 0;
  int target_hint = -1;
  uint32_t texts[max_plan_texts] = {};  // text addresses, in the order the instructions read them
  PlanStep steps[max_plan_steps];
  // A condition that heads a loop of STOREs (see run_loop): the statements
  // of its body, by their first instruction, and the JMP back.
  LoopState loop = LoopState::unknown;
  uint8_t loop_tries = 0;
  uint8_t body_count = 0;
  int32_t body[max_loop_body] = {};
  int32_t jump_at = 0;
  uint16_t jump_operand = 0;
};

Plan plans[plan_slots];
bool plans_made = false;
bool plans_enabled = true;
bool plans_verified = false;
long plans_run = 0;
// The instructions the plans have stood for since the start, counted as
// the dispatcher would have run their handlers: what DBRT_PLANS=verify
// runs one by one to reach the same point.
long plan_instructions = 0;

struct Instruction {
  uint8_t opcode;
  uint16_t operand;
};

// Reads the instructions of one statement out of the resident code page.
struct Decoder {
  const uint8_t* base;  // the statement's first instruction
  int available;        // instructions from there to the end of the page
  Plan& plan;
  bool transient = false;  // a text window was not resident: try again later

  Instruction at(int k) const {
    const uint8_t* p = base + 3 * k;
    return {p[0], get_u16(p + 1)};
  }
  // The image of a text constant instruction, or nullptr.
  const uint8_t* constant_image(Instruction in) {
    if (!(in.opcode & address_form_bit) || (in.opcode & 7) != form_constant) return nullptr;
    if (plan.text_count == max_plan_texts) return nullptr;
    uint32_t address = (uint32_t{(in.opcode >> 3) & 0x0Fu} << 16) | in.operand;
    const uint8_t* image = resident_text(address);
    if (!image) {
      transient = true;
      return nullptr;
    }
    plan.texts[plan.text_count++] = address;
    return image;
  }
  // The characters a short literal or a character constant pushes (at
  // most max of them), or false for any other instruction.
  bool pushed_text(Instruction in, char* out, int max, int& len) {
    len = 0;
    if (in.opcode == opcode_SHORT) {
      if (in.operand & short_logical_flag) return false;
      len = short_literal_text(in.operand, out);
      return true;
    }
    if (!(in.opcode & address_form_bit) || (in.opcode & 7) != form_constant) return false;
    const uint8_t* image = constant_image(in);
    if (!image || !(image[0] & 0x80)) return false;
    const uint8_t* p = image + 1;
    if (image[0] == 0xFF) {
      if (*p == 0) {
        out[0] = 0;
        return true;
      }
      out[len++] = static_cast<char>(*p++);
    } else {
      out[len++] = static_cast<char>(image[0] & 0x7F);
    }
    for (; *p; ++p) {
      if (len == max) return false;
      out[len++] = static_cast<char>(*p);
    }
    out[len] = 0;
    return true;
  }
  bool is_name_push(Instruction in) const {
    return (in.opcode == opcode_SHORT && !(in.operand & short_logical_flag)) ||
           ((in.opcode & address_form_bit) && (in.opcode & 7) == form_constant);
  }
};

// The STORE target: trimmed as the name is popped, valid as STORE requires.
bool set_target(Plan& plan, char* text) {
  char* start = trim_name(text);
  char name[max_target_text + 1];
  std::strcpy(name, start);
  upper_case(name);
  if (variable_name_fault(name) != 0) return false;
  std::strcpy(plan.target_text, start);
  std::memset(plan.target, 0, sizeof plan.target);  // compared as 11 zero-padded bytes
  copy_name(name, plan.target);
  plan.target_len = static_cast<uint8_t>(std::strlen(plan.target));
  plan.target_hint = -1;
  return true;
}

// A number constant's value, when it is one of at most 18 digits.
bool constant_number(const uint8_t* image, SmallNumber& out) {
  if (image[0] & 0x80) return false;
  uint8_t data[2 + small_number_digits + 1];
  data[0] = static_cast<uint8_t>(0x80 + (image[0] & 0x3F));
  int n = 1;
  for (const uint8_t* p = image + 1;; ++p) {
    if (n == static_cast<int>(sizeof data)) return false;
    data[n++] = *p;
    if (*p == 0) break;
  }
  return read_small_number(data, out);
}

// Decodes the statement at the decoder's base into its plan; false when it
// is not one a plan can run. types[] follows the values the instructions
// would leave on the stack ('N' or 'L').
bool decode(Decoder& d) {
  Plan& plan = d.plan;
  char types[max_plan_steps];
  int depth = 0, bytes = 0, k = 0;
  plan.room = 0;
  const bool store_form =
      d.is_name_push(d.at(0)) && !(d.available > 1 && d.at(1).opcode == opcode_PUSHNAME);
  if (store_form) {
    char text[max_target_text + 1];
    int len;
    if (!d.pushed_text(d.at(0), text, max_target_text, len) || !set_target(plan, text))
      return false;
    bytes = len + 2;
    k = 1;
  }
  auto add_step = [&](StepKind kind) -> PlanStep* {
    if (plan.step_count == max_plan_steps) return nullptr;
    PlanStep& s = plan.steps[plan.step_count++];
    s = PlanStep{};
    s.kind = kind;
    return &s;
  };
  for (; k < d.available; ++k) {
    const Instruction in = d.at(k);
    plan.room = bytes > plan.room ? bytes : plan.room;
    if (d.is_name_push(in) && k + 1 < d.available && d.at(k + 1).opcode == opcode_PUSHNAME) {
      char text[max_target_text + 1];
      int len;
      const uint16_t prefix = d.at(k + 1).operand;
      if (prefix > 3 || !d.pushed_text(in, text, max_target_text, len) || len == 0) return false;
      if (bytes + len + 2 > plan.room) plan.room = bytes + len + 2;
      PlanStep* s = add_step(StepKind::variable);
      if (!s) return false;
      copy_name(text, s->name);
      s->name_len = static_cast<uint8_t>(std::strlen(s->name));
      s->code = static_cast<uint8_t>(prefix);
      types[depth++] = 'N';
      bytes += small_value_bytes;
      ++k;
      continue;
    }
    if (in.opcode == opcode_INT || (in.opcode & address_form_bit)) {
      PlanStep* s = add_step(StepKind::number);
      if (!s) return false;
      if (in.opcode == opcode_INT) {
        s->number = SmallNumber{in.operand, 0};
      } else {
        const uint8_t* image = d.constant_image(in);
        if (!image || !constant_number(image, s->number)) return false;
      }
      types[depth++] = 'N';
      bytes += small_value_bytes;
      continue;
    }
    if (in.opcode == opcode_BINOP) {
      const int group = operator_group_of(in.operand), variant = operator_variant_of(in.operand);
      if (depth < 2 || types[depth - 1] != types[depth - 2]) return false;
      const char type = types[depth - 1];
      StepKind kind;
      if (group == group_arith && type == 'N' && variant < arith_variant_count) {
        kind = StepKind::arith;
      } else if (group == group_compare && type == 'N' && variant < relation_count) {
        kind = StepKind::compare;
        types[depth - 2] = 'L';
      } else if (group == group_logical && type == 'L') {
        kind = StepKind::logical;
      } else {
        return false;
      }
      PlanStep* s = add_step(kind);
      if (!s) return false;
      s->code = static_cast<uint8_t>(variant);
      --depth;
      bytes -= small_value_bytes;
      continue;
    }
    if (in.opcode == opcode_FUNC && depth >= 1 &&
        ((in.operand == function_not && types[depth - 1] == 'L') ||
         (in.operand == function_negate && types[depth - 1] == 'N'))) {
      if (!add_step(in.operand == function_not ? StepKind::logical_not : StepKind::negate))
        return false;
      continue;
    }
    if (depth != 1) return false;
    if (store_form && in.opcode == opcode_STORE && in.operand == 1 && types[0] == 'N') {
      plan.end = PlanEnd::store;
    } else if (!store_form && in.opcode == opcode_JF && types[0] == 'L') {
      plan.end = PlanEnd::jump_if_false;
    } else {
      return false;
    }
    plan.length = static_cast<uint8_t>(k + 1);
    plan.name_constant =
        plan.step_count == 3 && plan.steps[0].kind == StepKind::variable &&
        plan.steps[1].kind == StepKind::number &&
        (plan.steps[2].kind == StepKind::arith || plan.steps[2].kind == StepKind::compare);
    plan.end_opcode = in.opcode;
    plan.end_operand = in.operand;
    plan.room += 1;  // a push needs a byte to spare below the limit
    return true;
  }
  return false;
}

// Makes the plan of the statement at interp.counter; false when there is
// none yet (a text window to be read first) or its slot says there is none.
bool make_plan(Plan& plan) {
  const int32_t start = interp.counter;
  Decoder d{interp.ip - 3, page_instructions - (start & (page_instructions - 1)), plan};
  plan.key = 0;
  plan.end = PlanEnd::none;
  plan.step_count = plan.text_count = plan.bails = 0;
  plan.name_constant = false;
  plan.loop = LoopState::unknown;
  plan.loop_tries = 0;
  plans_made = true;
  const bool made = decode(d);
  if (d.transient) return false;
  plan.key = start + 1;
  if (!made) plan.end = PlanEnd::none;
  return made;
}

// The field the lookup with this step's prefix finds before the variables
// (no prefix: the selected area, then the other; P. and S.: that area; M.:
// none), read as fetch_field would push it: 0 no field has the name, 1 out
// holds the field's number, -1 a field the plan cannot use.
int field_operand(const PlanStep& s, SmallNumber& out) {
  int tried[2];
  const int count = field_areas_first(s.code, tried);
  for (int i = 0; i < count; ++i)
    if (int r = field_small_number(tried[i], s.name, out)) return r;
  return 0;
}

struct Slot {
  SmallNumber number;
  bool truth;
};

[[gnu::always_inline]] inline bool arithmetic(int variant, const SmallNumber& a,
                                              const SmallNumber& b, SmallNumber& out) {
  switch (variant) {
    case arith_subtract:
      return add_small(a, b, true, out);
    case arith_add:
      return add_small(a, b, false, out);
    case arith_multiply:
      return multiply_small(a, b, out);
    default:
      return divide_small(a, b, out);
  }
}

// The value of a name step: false when the plan cannot use it. Resolved
// (inside a loop run by run_loop): the step's name is the variable at its
// hint, as the loop found before its first round.
template <bool resolved>
inline bool name_value(PlanStep& s, bool files_in_use, SmallNumber& out) {
  if constexpr (resolved) {
    if (variables.number_state[s.hint] != number_unknown) {
      copy_small(out, variables.numbers[s.hint]);
      return true;
    }
    return variable_small_number(s.hint, out);
  }
  if (files_in_use) {
    if (int r = field_operand(s, out)) return r > 0;
  }
  int index = find_variable_from(s.name, s.name_len, s.hint);
  return index >= 0 && variable_small_number(index, out);
}

// A name and a constant under one operator, the commonest shape
// (I + 1, I < 1000): without the general loop.
template <bool resolved>
bool evaluate_name_constant(Plan& plan, bool files_in_use, Slot& result) {
  SmallNumber value;
  if (!name_value<resolved>(plan.steps[0], files_in_use, value)) return false;
  const PlanStep& op = plan.steps[2];
  if (op.kind == StepKind::compare) {
    result.truth = relation_holds(op.code, compare_small(value, plan.steps[1].number));
    return true;
  }
  return arithmetic(op.code, value, plan.steps[1].number, result.number);
}

template <bool resolved>
bool evaluate_steps(Plan& plan, bool files_in_use, Slot* values) {
  int depth = 0;
  for (int i = 0; i < plan.step_count; ++i) {
    PlanStep& s = plan.steps[i];
    switch (s.kind) {
      case StepKind::variable:
        if (!name_value<resolved>(s, files_in_use, values[depth].number)) return false;
        ++depth;
        break;
      case StepKind::number:
        values[depth++].number = s.number;
        break;
      case StepKind::arith:
        --depth;
        if (!arithmetic(s.code, values[depth - 1].number, values[depth].number,
                        values[depth - 1].number))
          return false;
        break;
      case StepKind::compare:
        --depth;
        values[depth - 1].truth =
            relation_holds(s.code, compare_small(values[depth - 1].number, values[depth].number));
        break;
      case StepKind::logical:
        --depth;
        values[depth - 1].truth = s.code == logical_or
                                      ? values[depth - 1].truth || values[depth].truth
                                      : values[depth - 1].truth && values[depth].truth;
        break;
      case StepKind::negate:
        values[depth - 1].number.mantissa = -values[depth - 1].number.mantissa;
        break;
      case StepKind::logical_not:
        values[depth - 1].truth = !values[depth - 1].truth;
        break;
    }
  }
  return true;
}

// Evaluates the plan's steps into values[0]; false at the first thing the
// plan cannot do.
bool evaluate(Plan& plan, Slot* values) {
  const bool files_in_use = area_open(0) || area_open(1);
  if (plan.name_constant) return evaluate_name_constant<false>(plan, files_in_use, values[0]);
  return evaluate_steps<false>(plan, files_in_use, values);
}

// In a loop run whole: evaluates a resolved plan into result, which the
// loop keeps in registers (the shape of two names and an operator skips the
// value array altogether).
inline bool evaluate_resolved(Plan& plan, Slot* values, Slot& result) {
  if (plan.name_constant) return evaluate_name_constant<true>(plan, false, result);
  if (!evaluate_steps<true>(plan, false, values)) return false;
  // Only the part the plan's end uses was set: the number for a STORE, the
  // truth for a condition.
  if (plan.end == PlanEnd::store)
    copy_small(result.number, values[0].number);
  else
    result.truth = values[0].truth;
  return true;
}

// The STORE at the plan's end, with interp already there.
void store_result(Plan& plan, const SmallNumber& result) {
  int index = find_variable_from(plan.target, plan.target_len, plan.target_hint);
  if (index >= 0) {
    replace_small_number(index, result);
    return;
  }
  // A new variable: through the store routine, with the value where the
  // STORE instruction would have popped it.
  uint8_t* at = vstack.area + vstack.top + 1;
  at[0] = type_internal_number;
  write_small_number(result, at + 1);
  char name[max_target_text + 1];
  std::strcpy(name, plan.target_text);
  store_variable(vstack.top + 2, name);
}

}  // namespace

namespace {

// The start of the resident code page that interp.counter lies in.
const uint8_t* running_page() {
  return interp.ip - 3 - 3 * (interp.counter & (page_instructions - 1));
}

inline bool touch_texts(const Plan& plan) {
  for (int i = 0; i < plan.text_count; ++i)
    if (!touch_resident_text(plan.texts[i])) return false;
  return true;
}

// A plan, decoded once, is its guards and its operation. The guards: the
// budget lets all its instructions start (the dispatcher has started the
// first already), the value stack has room for what they would push, its
// texts are resident (asked for in the order the instructions ask), and
// every name reads as a small number (checked as evaluate reads it). The
// operation: the steps on small numbers, then the STORE through the
// variables' own store routines or the JF's jump.
inline bool guards_hold(Plan& plan) {
  return instructions_may_start(plan.length - 1) && vstack.top + plan.room < vstack.low_limit &&
         touch_texts(plan);
}

// The statement's end, with the machine placed at its last instruction as
// running it one by one would have left it.
void end_statement(Plan& plan, const Slot& value) {
  start_instructions(plan.length - 1);
  plan_instructions += plan.length;
  const int last = plan.length - 1;
  interp.ip += 3 * last;
  interp.counter += last;
  interp.opcode = plan.end_opcode;
  interp.operand = plan.end_operand;
  if (plan.end == PlanEnd::store)
    store_result(plan, value.number);
  else if (!value.truth)
    interp.next_step = step_jump;
}

// Runs a decoded plan: false, with nothing changed, when a guard fails.
[[gnu::noinline]] bool run_plan(Plan& plan) {
  if (!guards_hold(plan)) return false;
  Slot values[max_plan_steps];
  if (!evaluate(plan, values)) {
    if (++plan.bails == bails_allowed) plan.end = PlanEnd::none;
    return false;
  }
  plan.bails = 0;
  ++plans_run;
  end_statement(plan, values[0]);
  return true;
}

// The machine at instruction q of the running page, as the instruction
// before it leaves it (ip past q) or, positioned, about to run it.
void place(const uint8_t* page, int32_t q) {
  interp.counter = q;
  interp.ip = page + 3 * (q & (page_instructions - 1)) + 3;
  interp.opcode = interp.ip[-3];
  interp.operand = get_u16(interp.ip - 2);
}

bool continue_at(const uint8_t* page, int32_t q) {
  place(page, q);
  interp.ip -= 3;
  interp.next_step = step_positioned;
  return true;
}

// Finds the loop a condition plan heads: right after its JF, statements
// that all have STORE plans, then the JMP back to the condition, all in
// the condition's page.
void find_loop(Plan& cond, int32_t start, const uint8_t* page) {
  int32_t q = start + cond.length;
  for (int n = 0; n <= max_loop_body && (q >> 9) == (start >> 9); ++n) {
    const uint8_t* p = page + 3 * (q & (page_instructions - 1));
    if (p[0] == opcode_JMP) {
      const uint16_t operand = get_u16(p + 1);
      if (n == 0 || q + static_cast<int16_t>(operand) != start) break;
      cond.body_count = static_cast<uint8_t>(n);
      cond.jump_at = q;
      cond.jump_operand = operand;
      cond.loop = LoopState::ready;
      return;
    }
    if (n == max_loop_body) break;
    const Plan& b = plans[q & (plan_slots - 1)];
    if (b.key != q + 1 || b.end == PlanEnd::seen) {
      // Not decoded yet (the first rounds, or its slot taken by another).
      if (++cond.loop_tries == loop_tries_allowed) cond.loop = LoopState::none;
      return;
    }
    if (b.end != PlanEnd::store) break;
    cond.body[n] = q;
    q += b.length;
  }
  cond.loop = LoopState::none;
}

// Every name of the plan is a variable now (no file is in use, so no field
// can come first): the hints are the entries.
bool resolve(Plan& plan) {
  for (int i = 0; i < plan.step_count; ++i) {
    PlanStep& s = plan.steps[i];
    if (s.kind == StepKind::variable && find_variable_from(s.name, s.name_len, s.hint) < 0)
      return false;
  }
  return plan.end != PlanEnd::store ||
         find_variable_from(plan.target, plan.target_len, plan.target_hint) >= 0;
}

constexpr int no_texts = -1;
constexpr int several_windows = -2;

// The text window every text of the loop's plans lies in, no_texts or
// several_windows.
int shared_text_window(const Plan& cond, Plan* const* body) {
  int window = no_texts;
  auto note = [&window](const Plan& plan) {
    for (int i = 0; i < plan.text_count; ++i) {
      const int w = text_window(plan.texts[i]);
      window = window == no_texts || window == w ? w : several_windows;
    }
  };
  note(cond);
  for (int i = 0; i < cond.body_count; ++i) note(*body[i]);
  return window;
}

// A loop whose condition and body are all plans, run round after round
// without the dispatcher: the condition, each STORE, then the JMP's
// keyboard check, exactly as the instructions run them. Nothing but these
// plans and the keyboard check runs until the loop ends, so what every name
// means is fixed for the whole run of the loop and is looked up once. A
// statement a plan cannot do hands the machine back at that statement;
// the condition found false leaves it at the JF, about to jump.
[[gnu::flatten]] bool run_loop(Plan& cond) {
  const int32_t start = interp.counter;
  const uint8_t* const page = running_page();
  Plan* body[max_loop_body];
  int room = cond.room;
  bool ready = !(area_open(0) || area_open(1)) && resolve(cond);
  for (int i = 0; ready && i < cond.body_count; ++i) {
    Plan& b = plans[cond.body[i] & (plan_slots - 1)];
    ready = b.key == cond.body[i] + 1 && b.end == PlanEnd::store && resolve(b);
    room = b.room > room ? b.room : room;
    body[i] = &b;
  }
  if (!ready || vstack.top + room >= vstack.low_limit) return run_plan(cond);
  const int window = shared_text_window(cond, body);
  struct {
    int32_t counter;
    const uint8_t* ip;
  } const jump{cond.jump_at, page + 3 * (cond.jump_at & (page_instructions - 1)) + 3};
  Slot values[max_plan_steps];
  Slot result;
  // The instructions done, kept in a register and added to
  // plan_instructions however the loop ends: a whole round at its end, a
  // part of one where the loop hands the machine back (the statements lie
  // one after the other from the condition to the JMP).
  const long round = cond.jump_at - start + 1;
  struct Done {
    long count = 0;
    ~Done() { plan_instructions += count; }
  } done;
  // The dispatcher has started the condition's first instruction.
  long condition_instructions = cond.length - 1;
  bool first_round = true;
  for (;;) {
    // While the one window holding all the loop's texts is the most recent,
    // asking for them again changes nothing.
    const bool texts_fresh =
        window == no_texts || (window != several_windows && most_recent_text_window() == window);
    if (!instructions_may_start(condition_instructions))
      return first_round ? false : continue_at(page, start);
    if ((!texts_fresh && !touch_texts(cond)) || !evaluate_resolved(cond, values, result)) {
      // After a round, the condition's first instruction is handed back
      // positioned; the dispatcher then tries the plan again from there.
      if (!first_round) return continue_at(page, start);
      if (++cond.bails == bails_allowed) cond.end = PlanEnd::none;
      place(page, start);  // back at the condition's first instruction
      return false;
    }
    start_instructions(condition_instructions);
    condition_instructions = cond.length;
    first_round = false;
    ++plans_run;
    if (!result.truth) {
      done.count += cond.length;
      place(page, start + cond.length - 1);
      interp.next_step = step_jump;
      return true;
    }
    for (int i = 0; i < cond.body_count; ++i) {
      Plan& b = *body[i];
      if (!instructions_may_start(b.length) || (!texts_fresh && !touch_texts(b)) ||
          !evaluate_resolved(b, values, result)) {
        done.count += cond.body[i] - start;
        return continue_at(page, cond.body[i]);
      }
      start_instructions(b.length);
      ++plans_run;
      // Only a STORE that changes the variable's block count can fail
      // (error 2): the machine is placed at the STORE for that one.
      if (!replace_small_number_in_place(b.target_hint, result.number)) {
        const long to_store = cond.body[i] + b.length - start;
        place(page, cond.body[i] + b.length - 1);
        done.count += to_store;
        replace_small_number_rewriting(b.target_hint, result.number);
        done.count -= to_store;
      }
    }
    // The JMP, and the boundary after it as the dispatcher does it. The
    // machine is placed at the JMP only when the keyboard check has
    // something to do (a key, a signal, a failed device): nothing else
    // looks at it until the loop hands it back.
    if (!instructions_may_start(1)) {
      done.count += round - 1;
      return continue_at(page, jump.counter);
    }
    start_instructions(1);
    done.count += round;
    if (keyboard_check_needed()) {
      interp.counter = jump.counter;
      interp.ip = jump.ip;
      interp.opcode = opcode_JMP;
      interp.operand = cond.jump_operand;
      // Checked, the check is left to the dispatcher: what it reads from
      // the keyboard could not be put back.
      if (plans_verified) {
        interp.next_step = step_jump;
        return true;
      }
      after_taken_jump();
    }
  }
}

}  // namespace

namespace {

bool run_plan_here() {
  Plan& plan = plans[interp.counter & (plan_slots - 1)];
  if (plan.key != interp.counter + 1) {
    // Met for the first time: a statement that runs once (the program's
    // set-up) is not worth decoding; the second time it is.
    plan.key = interp.counter + 1;
    plan.end = PlanEnd::seen;
    plans_made = true;
    return false;
  }
  if (plan.end == PlanEnd::seen && !make_plan(plan)) return false;
  if (plan.end == PlanEnd::none) return false;
  if (plan.end == PlanEnd::jump_if_false && plan.loop != LoopState::none) {
    if (plan.loop == LoopState::unknown) find_loop(plan, interp.counter, running_page());
    if (plan.loop == LoopState::ready) return run_loop(plan);
  }
  return run_plan(plan);
}

}  // namespace

bool run_statement_plan() {
  // A logical literal never starts a statement a plan can run.
  if (!plans_enabled || (interp.opcode == opcode_SHORT && (interp.operand & short_logical_flag)))
    return false;
  if (plans_verified) return run_checked_plan(run_plan_here, plan_instructions);
  return run_plan_here();
}

void reset_statement_plans(bool enabled, bool verified) {
  plans_enabled = enabled;
  plans_verified = verified;
  plans_run = 0;
  if (!plans_made) return;
  for (Plan& p : plans) p.key = 0;
  plans_made = false;
}

long statement_plans_run() {
  return plans_run;
}
