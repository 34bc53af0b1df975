#include "machine/control.h"

#include "database/workarea.h"
#include "machine/caches.h"
#include "machine/errors.h"
#include "machine/interpreter.h"
#include "platform/console.h"
#include "platform/system.h"
#include "screen/output.h"
#include "screen/screen.h"
#include "startup/start.h"
#include "values/stack.h"

ControlState control;

void call_to(int32_t target) {
  if (control.depth >= call_stack_size)
    raise_error(err_call_stack_full, " : more than 30 nested procedure calls");
  control.call_stack[control.depth++] = interp.counter + 1;
  interp.counter = target;
  locate();
}

void keyboard_check() {
  if (int sig = platform::pending_signal()) quit_program(exit_signal_base + sig);
  int key = platform::poll_console();
  if (key == 0) return;
  control.last_key = static_cast<uint8_t>(key);
}

void quit_program(int status) {
  close_all_databases();
  close_alternate();
  platform::set_break_check(startup_facts.break_check);
  screen_finish();
  end_process(status);
}

void op_jump() {
  interp.next_step = step_jump;
}

void op_jump_if_false() {
  int pos = pop_value();
  const uint8_t* d = value_data(pos);
  switch (type_of(pos)) {
    case 'L':
      if (!is_true(d[0])) interp.next_step = step_jump;
      break;
    case 'N':
      if (type_byte(pos) & 0x80) {
        if (d[1] & 0x40) interp.next_step = step_jump;
      } else {
        // A numeric field's text: zero when no digit other than 0 appears.
        bool zero = true;
        for (const uint8_t* p = d; *p; ++p)
          if (*p >= '1' && *p <= '9') zero = false;
        if (zero) interp.next_step = step_jump;
      }
      break;
    case 'U':
    case 'X':
      raise_error(10);
    default:
      break;
  }
}

void op_return() {
  if (control.depth == 0) quit_program();
  interp.counter = control.call_stack[--control.depth];
  locate();
  interp.next_step = step_positioned;
}

void op_quit() {
  if (interp.operand == 0) quit_program();
  not_built("QUIT TO");
}

void op_inkey() {
  push_byte('C');
  push_byte(control.last_key);
  end_value();
  control.last_key = 0xFF;
}

void op_next_scope() {
  not_built("NEXT");
}
void op_next_step() {
  not_built("NEXTSTEP");
}
void op_set_slot0() {
  not_built("SLOT0");
}
void op_set_slot1() {
  not_built("SLOT1");
}
void op_jump_slot() {
  not_built("JSLOT");
}
void op_next_slot() {
  not_built("NEXTSLOT");
}
