#include "platform/emulator.h"

#include <dlfcn.h>
#include <x86emu.h>

#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

// The emulator library is opened at the first CALL, not when the process
// starts: most programs never call a routine, and a library mapped and
// relocated at start-up costs every run its pages and its loading time.
// The functions of the library this file uses, looked up once.
struct EmulatorLibrary {
  decltype(&x86emu_new) new_machine = nullptr;
  decltype(&x86emu_reset) reset = nullptr;
  decltype(&x86emu_run) run = nullptr;
  decltype(&x86emu_stop) stop = nullptr;
  decltype(&x86emu_set_memio_handler) set_memio_handler = nullptr;
  decltype(&x86emu_set_intr_handler) set_intr_handler = nullptr;
  decltype(&x86emu_set_code_handler) set_code_handler = nullptr;
  decltype(&x86emu_set_seg_register) set_seg_register = nullptr;
};

template <typename F>
bool look_up(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(handle, name));
  return f != nullptr;
}

// The library's functions, or nullptr when it cannot be loaded or lacks one
// of them. A failure is not remembered: a later CALL tries again.
const EmulatorLibrary* emulator_library() {
  static EmulatorLibrary lib;
  static bool loaded = false;
  if (loaded) return &lib;
  void* handle = dlopen(emulator_library_name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  EmulatorLibrary l;
  const bool all = look_up(handle, "x86emu_new", l.new_machine) &&
                   look_up(handle, "x86emu_reset", l.reset) &&
                   look_up(handle, "x86emu_run", l.run) && look_up(handle, "x86emu_stop", l.stop) &&
                   look_up(handle, "x86emu_set_memio_handler", l.set_memio_handler) &&
                   look_up(handle, "x86emu_set_intr_handler", l.set_intr_handler) &&
                   look_up(handle, "x86emu_set_code_handler", l.set_code_handler) &&
                   look_up(handle, "x86emu_set_seg_register", l.set_seg_register);
  if (!all) {
    dlclose(handle);
    return nullptr;
  }
  lib = l;
  loaded = true;
  return &lib;
}

constexpr uint32_t user_base = uint32_t{routine_segment} << 4;
constexpr uint32_t user_end = user_base + 0x10000;
constexpr uint32_t stack_end = (uint32_t{routine_stack_segment} << 4) + 0x10000;
constexpr uint32_t stack_base = stack_end - routine_stack_size;
constexpr uint16_t return_segment = 0x3000;
constexpr uint16_t return_offset = 0;
constexpr uint32_t return_address = (uint32_t{return_segment} << 4) + return_offset;
constexpr uint16_t entry_sp = 0xFFFC;  // the far return address lies at SS:FFFC
// After a near return the return segment is still on the stack.
constexpr uint16_t near_return_sp = entry_sp + 2;

constexpr uint8_t nop = 0x90;
constexpr uint8_t hlt = 0xF4;

struct Machine {
  const EmulatorLibrary* lib = nullptr;
  x86emu_t* emu = nullptr;
  uint8_t* memory = nullptr;
  uint8_t stack[routine_stack_size]{};
  RoutineResult result;
};

Machine machine;

// The host bytes behind n bytes at a linear address, or nullptr when any of
// them lies outside user memory and the stack.
uint8_t* locate(uint32_t address, unsigned n) {
  if (address >= user_base && address + n <= user_end)
    return machine.memory + (address - user_base);
  if (address >= stack_base && address + n <= stack_end)
    return machine.stack + (address - stack_base);
  return nullptr;
}

// Keeps the first reason the routine stopped and asks the emulator to stop
// after the instruction under way.
void stop(x86emu_t* emu, RoutineStop why, uint8_t number, uint32_t address) {
  if (machine.result.stop == RoutineStop::running) {
    machine.result.stop = why;
    machine.result.number = number;
    machine.result.address = address;
  }
  machine.lib->stop(emu);
}

unsigned access_size(unsigned type) {
  switch (type & 0xFF) {
    case X86EMU_MEMIO_16:
      return 2;
    case X86EMU_MEMIO_32:
      return 4;
    default:
      return 1;
  }
}

unsigned memory_and_ports(x86emu_t* emu, u32 address, u32* value, unsigned type) {
  const unsigned kind = type & ~0xFFu;
  const unsigned n = access_size(type);
  if (kind == X86EMU_MEMIO_I) {
    // No device answers: the data lines float high.
    *value = n == 4 ? 0xFFFFFFFFu : n == 2 ? 0xFFFFu : 0xFFu;
    return 0;
  }
  if (kind == X86EMU_MEMIO_O) return 0;
  uint8_t* p = locate(address, n);
  if (kind == X86EMU_MEMIO_W) {
    if (!p) {
      stop(emu, RoutineStop::write_outside, 0, address);
      return 0;
    }
    for (unsigned i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(*value >> (8 * i));
    return 0;
  }
  if (!p) {
    bool fetch = kind == X86EMU_MEMIO_X;
    stop(emu, fetch ? RoutineStop::execute_outside : RoutineStop::read_outside, 0, address);
    // An instruction byte that does nothing, a data byte of all ones.
    *value = fetch ? nop : 0xFFFFFFFFu;
    return 0;
  }
  uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i) v |= uint32_t{p[i]} << (8 * i);
  *value = v;
  return 0;
}

int interrupt(x86emu_t* emu, u8 number, unsigned type) {
  // INT n comes as a plain software interrupt; the emulator raises a
  // division error as one too, but marked to restart the instruction.
  bool soft = type == INTR_TYPE_SOFT;
  stop(emu, soft ? RoutineStop::interrupt : RoutineStop::fault, number, 0);
  return 1;  // handled: the emulator does not go through a vector table
}

// Prefixes and opcodes of the 386 and later, which an 8086 does not have:
// FS and GS, operand and address size (with which a REP string instruction
// would count in ECX, four thousand million times), and the two-byte opcodes
// (protected mode among them).
bool not_8086(uint8_t b) {
  return b == 0x0F || (b >= 0x64 && b <= 0x67);
}
bool legacy_prefix(uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3;
}

// ---- Division errors, found before the division runs
//
// The emulator carries out AAM, DIV and IDIV with the host's own division,
// and for some operands (AAM with base 0, a quotient too large for its
// register such as 80000000h / -1) it does not test first: the host traps
// and the whole run dies. Each such instruction is therefore looked at
// before it runs and, when the 8086 would raise its divide error, the
// routine is stopped there with the machine as it was before it. Checking
// first keeps the run on its ordinary error path; catching the host's trap
// would leave the emulator in the middle of an instruction.

// The 16-bit register with number n of a ModRM byte (AX CX DX BX SP BP SI DI).
uint16_t word_register(const x86emu_t* emu, unsigned n) {
  const auto& x = emu->x86;
  const uint16_t regs[8] = {x.R_AX, x.R_CX, x.R_DX, x.R_BX, x.R_SP, x.R_BP, x.R_SI, x.R_DI};
  return regs[n & 7];
}

// The 8-bit register n (AL CL DL BL AH CH DH BH).
uint8_t byte_register(const x86emu_t* emu, unsigned n) {
  const uint16_t r = word_register(emu, n & 3);
  return static_cast<uint8_t>(n < 4 ? r : r >> 8);
}

struct Operand {
  bool known = false;  // false: in memory the routine may not read
  uint16_t value = 0;
};

// The r/m operand of the ModRM byte at p (16-bit addressing); `segment_base`
// is that of a segment override prefix, or ~0u for none.
Operand rm_operand(const x86emu_t* emu, uint32_t linear, uint32_t segment_base, bool word) {
  const uint8_t* p = locate(linear, 1);
  if (!p) return {};
  const unsigned modrm = *p, mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return {true, word ? word_register(emu, rm) : uint16_t{byte_register(emu, rm)}};
  const auto& x = emu->x86;
  const uint16_t bases[8] = {static_cast<uint16_t>(x.R_BX + x.R_SI),
                             static_cast<uint16_t>(x.R_BX + x.R_DI),
                             static_cast<uint16_t>(x.R_BP + x.R_SI),
                             static_cast<uint16_t>(x.R_BP + x.R_DI),
                             x.R_SI,
                             x.R_DI,
                             x.R_BP,
                             x.R_BX};
  uint16_t offset = bases[rm];
  bool stack_based = rm == 2 || rm == 3 || rm == 6;
  const uint8_t* d = locate(linear + 1, mod == 1 ? 1 : 2);
  if (mod != 0 || rm == 6) {
    if (!d) return {};
    uint16_t disp = mod == 1 ? static_cast<uint16_t>(static_cast<int8_t>(d[0]))
                             : static_cast<uint16_t>(d[0] | d[1] << 8);
    if (mod == 0) {  // [disp16]
      offset = 0;
      stack_based = false;
    }
    offset = static_cast<uint16_t>(offset + disp);
  }
  if (segment_base == ~0u) segment_base = stack_based ? x.R_SS_BASE : x.R_DS_BASE;
  const uint8_t* m = locate(segment_base + offset, word ? 2 : 1);
  if (!m) return {};  // the read itself stops the routine
  return {true, static_cast<uint16_t>(word ? m[0] | m[1] << 8 : m[0])};
}

enum class Division : uint8_t { fine, by_zero, overflow };

Division check_divide(const x86emu_t* emu, bool word, bool is_signed, uint16_t divisor) {
  if (divisor == 0) return Division::by_zero;
  const auto& x = emu->x86;
  if (!word) {
    if (!is_signed) return x.R_AX / divisor > 0xFF ? Division::overflow : Division::fine;
    const int32_t q = int32_t{static_cast<int16_t>(x.R_AX)} / static_cast<int8_t>(divisor);
    return q < -128 || q > 127 ? Division::overflow : Division::fine;
  }
  const uint32_t dividend = uint32_t{x.R_DX} << 16 | x.R_AX;
  if (!is_signed) return dividend / divisor > 0xFFFF ? Division::overflow : Division::fine;
  const int64_t q = int64_t{static_cast<int32_t>(dividend)} / static_cast<int16_t>(divisor);
  return q < -32768 || q > 32767 ? Division::overflow : Division::fine;
}

// The division error the instruction at `linear` (its prefixes skipped, the
// last segment override in `segment_base`) would raise, if any.
Division division_error(const x86emu_t* emu, uint32_t linear, uint32_t segment_base) {
  const uint8_t* p = locate(linear, 2);
  if (!p) return Division::fine;
  if (p[0] == 0xD4) return p[1] == 0 ? Division::by_zero : Division::fine;  // AAM base
  if (p[0] != 0xF6 && p[0] != 0xF7) return Division::fine;
  const unsigned operation = (p[1] >> 3) & 7;  // 6 DIV, 7 IDIV
  if (operation < 6) return Division::fine;
  const bool word = p[0] == 0xF7;
  Operand divisor = rm_operand(emu, linear + 1, segment_base, word);
  if (!divisor.known) return Division::fine;
  return check_divide(emu, word, operation == 7, divisor.value);
}

uint32_t override_base(const x86emu_t* emu, uint8_t prefix) {
  const auto& x = emu->x86;
  switch (prefix) {
    case 0x26:
      return x.R_ES_BASE;
    case 0x2E:
      return x.R_CS_BASE;
    case 0x36:
      return x.R_SS_BASE;
    case 0x3E:
      return x.R_DS_BASE;
    default:
      return ~0u;
  }
}

// Before each instruction: the return, an instruction outside memory, HLT,
// the instructions of later processors and a division error end the routine
// before it runs.
int before_instruction(x86emu_t* emu) {
  const uint16_t cs = emu->x86.R_CS, ip = emu->x86.R_IP;
  machine.result.cs = cs;
  machine.result.ip = ip;
  const uint32_t linear = emu->x86.R_CS_BASE + ip;
  if (linear == return_address || (linear == user_base + return_offset && cs == routine_segment &&
                                   emu->x86.R_SP == near_return_sp)) {
    stop(emu, RoutineStop::returned, 0, 0);
    return 1;
  }
  uint32_t segment_base = ~0u;
  for (unsigned i = 0; i < 15; ++i) {
    const uint8_t* p = locate(linear + i, 1);
    if (!p) {
      stop(emu, RoutineStop::execute_outside, 0, linear + i);
      return 1;
    }
    if (not_8086(*p)) {
      stop(emu, RoutineStop::fault, 6, 0);
      return 1;
    }
    if (*p == hlt) {
      stop(emu, RoutineStop::halt, 0, 0);
      return 1;
    }
    if (!legacy_prefix(*p)) {
      switch (division_error(emu, linear + i, segment_base)) {
        case Division::by_zero:
          stop(emu, RoutineStop::fault, 0, 0);
          return 1;
        case Division::overflow:
          stop(emu, RoutineStop::division_overflow, 0, 0);
          return 1;
        case Division::fine:
          return 0;
      }
    }
    const uint32_t base = override_base(emu, *p);
    if (base != ~0u) segment_base = base;
  }
  return 0;
}

RoutineSetup make_emulator() {
  if (machine.emu) return RoutineSetup::ready;
  const EmulatorLibrary* lib = emulator_library();
  if (!lib) return RoutineSetup::no_library;
  x86emu_t* emu = lib->new_machine(X86EMU_PERM_RWX, X86EMU_PERM_RW);
  if (!emu) return RoutineSetup::no_memory;
  lib->set_memio_handler(emu, memory_and_ports);
  lib->set_intr_handler(emu, interrupt);
  lib->set_code_handler(emu, before_instruction);
  machine.lib = lib;
  machine.emu = emu;
  return RoutineSetup::ready;
}

}  // namespace

RoutineSetup routine_start(uint8_t* memory, uint16_t entry) {
  const RoutineSetup made = make_emulator();
  if (made != RoutineSetup::ready) return made;
  x86emu_t* emu = machine.emu;
  const EmulatorLibrary& lib = *machine.lib;
  machine.memory = memory;
  machine.result = RoutineResult{};
  lib.reset(emu);
  auto& x = emu->x86;
  for (sel_t* seg : {x.R_DS_SEL, x.R_ES_SEL, x.R_FS_SEL, x.R_GS_SEL})
    lib.set_seg_register(emu, seg, 0);
  lib.set_seg_register(emu, x.R_SS_SEL, routine_stack_segment);
  lib.set_seg_register(emu, x.R_CS_SEL, routine_segment);
  x.R_EIP = entry;
  x.R_ESP = entry_sp;
  x.R_FLG = 0x0002;
  x.R_ECX = routine_segment;
  x.R_EBX = 0;
  // The far call's return address: offset, then segment.
  uint8_t* frame = machine.stack + (routine_stack_size - 4);
  frame[0] = return_offset & 0xFF;
  frame[1] = return_offset >> 8;
  frame[2] = return_segment & 0xFF;
  frame[3] = return_segment >> 8;
  return RoutineSetup::ready;
}

RoutineResult routine_run(uint32_t instructions) {
  x86emu_t* emu = machine.emu;
  emu->max_instr = emu->x86.R_TSC + instructions;
  machine.lib->run(emu, X86EMU_RUN_MAX_INSTR);
  machine.result.executed = emu->x86.R_TSC;
  return machine.result;
}

}  // namespace platform
