/*
 * Runs the bytecode of script threads on a stack of typed values. Run first tests the thread's
 * wait and then enters run_loop, which handles common number cases with the thread's state in
 * locals and hands the rest to the op_ handlers; Step runs a single instruction through those
 * handlers. When a module's code is scanned by scr_build_fusion, runs of instructions that can be
 * done as one are marked in a byte table that run_loop reads at each dispatch. A fault is thrown
 * from wherever it is found and caught in Run or Step, which report it and return -1.
 */
#include "engine/script/script_thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"

namespace {

// Thrown by CScriptThread::Fault and caught where the thread was run; the
// thread then ends. Nothing on the fast path pays for it.
struct ScriptFault {
  // Just the pointer is kept, so the text must outlive the throw; the messages raised here are
  // string literals.
  const char* what;
};

constexpr uint32_t kIntMin = 0x80000000u;
// The 42 rows of kFusedRuns plus the increment-and-jump pair. Fusion byte 0 means no run, so the
// label table has one entry more than this.
constexpr int kFusedKinds = 43;
constexpr uint8_t kFusedIncJump = 43;  // incl i; jmp target

// A value's word is a raw 32-bit pattern and the opcode decides how to read it. These convert the
// view and not the number: 1.0f is the word 0x3F800000.
inline int32_t as_int(uint32_t w) { return static_cast<int32_t>(w); }
inline float as_float(uint32_t w) { return scr_bits_to_float(w); }
inline uint32_t fbits(float f) { return scr_float_to_bits(f); }

// Pops a value used as a number. A string has no number in it: it counts as
// 0 and is released.
inline uint32_t popn(CScriptThread* t) {
  ScriptValue v = t->PopValue();
  if (v.type == SCRIPT_STRING) {
    scr_string_release(v.value);
    return 0;
  }
  return v.value;
}

inline void drop(CScriptThread* t) {
  ScriptValue v = t->PopValue();
  scr_value_release(v);
}

inline void push(CScriptThread* t, uint32_t w) { t->PushValue(ScriptValue{w, SCRIPT_NUMBER}); }

// The frame indexes the saved frame word, with the saved pc just below it and the arguments below
// that. With frame 10, index 1 is slot 11, the first local, and index -2 is slot 8, the last
// argument. The sum is 64-bit so a wild operand can't wrap into range. The pointer goes stale once
// the stack array is replaced.
inline ScriptValue* local_slot(CScriptThread* t, int64_t i) {
  int64_t k = int64_t(t->frame) + i;
  if (k < 0 || k >= t->count) return nullptr;
  return &t->stack[k];
}

inline ScriptValue* module_slot(CScriptThread* t, int64_t i) {
  if (i < 0 || i >= t->module->VarCount()) return nullptr;
  return &t->module->Vars()[i];
}

// Takes over v's string, after letting go of the one the slot held. A type other than string is
// written as a plain number.
inline void store(ScriptValue& dst, ScriptValue v) {
  if (dst.type == SCRIPT_STRING) scr_string_release(dst.value);
  dst = v.type == SCRIPT_STRING ? v : ScriptValue{v.value, SCRIPT_NUMBER};
}

// Stores into a local or module variable; a bad index drops the value and
// ends the thread.
inline void store_checked(CScriptThread* t, ScriptValue* dst, ScriptValue v, const char* what) {
  // The value has already left the stack, so it is released before Fault throws; afterwards nobody
  // would hold it.
  if (!dst) {
    scr_value_release(v);
    t->Fault(what);
  }
  store(*dst, v);
}

inline void load_checked(CScriptThread* t, const ScriptValue* src, const char* what) {
  if (!src) t->Fault(what);
  // The copy gives the stack its own value apart from the slot's. It is made before the push, so
  // src may point into a stack array that the push then replaces.
  t->PushValue(scr_value_copy(*src));
}

inline void store_global(uint32_t g, ScriptValue v) {
  // A global index of 64 or more drops the value and the thread goes on, whereas a bad local or
  // module index ends it.
  if (g >= 64) {
    scr_value_release(v);
    return;
  }
  // A global has no type word to keep a string in: it takes 0.
  if (v.type == SCRIPT_STRING) {
    scr_string_release(v.value);
    g_scriptGlobals[g] = 0;
  } else {
    g_scriptGlobals[g] = v.value;
  }
}

// A string is left alone; a slot outside the frame or the module's variables
// ends the thread, as a load or store there does.
inline void bump(CScriptThread* t, ScriptValue* v, uint32_t delta, const char* what) {
  // Fault throws, so the next line is reached with a real slot. A delta of 0xFFFFFFFF subtracts
  // one by wrapping: 5 becomes 4.
  if (!v) t->Fault(what);
  if (v->type != SCRIPT_STRING) v->value += delta;
}
constexpr const char* kBadLocal = "local index outside the frame";
constexpr const char* kBadModuleVar = "module variable index out of range";

inline void bump_global(uint32_t g, uint32_t delta) {
  if (g < 64) g_scriptGlobals[g] += delta;
}

// Unwinds one call: the locals go, then the saved frame and saved pc are popped, then n arguments,
// and the result is pushed where the arguments began. With frame 12 and n 2, the stack is cut to
// 13 values, the two saved words leave 11, the arguments leave 9, and the result lands in slot 9.
int do_return(CScriptThread* t, bool withValue) {
  int32_t n = as_int(t->Operand());
  ScriptValue rv{0, SCRIPT_NUMBER};
  if (withValue) rv = t->PopValue();
  // A frame word from bad code or a bad state image can lie below the stack:
  // dropping stops at an empty stack, where popping no longer shrinks it.
  int64_t keep = std::max<int64_t>(int64_t(t->frame) + 1, 0);
  while (t->count > keep) drop(t);
  t->frame = as_int(popn(t));
  uint32_t savedPc = popn(t);
  // n comes from the code, so the loop also stops at an empty stack instead of spinning through a
  // huge count.
  for (int32_t i = 0; i < n && t->count > 0; ++i) drop(t);
  if (withValue) t->PushValue(rv);
  // A saved pc of 0 marks the outermost call: there is no caller to go back to and the thread
  // ends.
  if (savedPc == 0) return -1;
  t->pc = savedPc;
  return 1;
}

// The second operand packs two fields: the low 16 bits are the argument count and the high 16 bits
// the signed result type, so 0x00010003 means 3 arguments and type 1. The arguments stay alive
// through the call, then the result is pushed, and the argument strings are released last.
int do_native(CScriptThread* t) {
  int32_t index = as_int(t->Operand());
  uint32_t word = t->Operand();
  int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  int32_t rtype = static_cast<int16_t>(word >> 16);
  // Bad code may claim far more arguments than were pushed; popping them all
  // from an empty stack would only make a long run of zeros, so the call faults.
  if (argc > t->count) t->Fault("native call takes more arguments than the stack holds");
  // Up to 16 arguments need no allocation; the count can reach 65535, and larger calls use the
  // vectors.
  ScriptArg smallArgs[16];
  uint32_t smallHeld[16];
  std::vector<ScriptArg> bigArgs;
  std::vector<uint32_t> bigHeld;
  ScriptArg* args = smallArgs;
  uint32_t* held = smallHeld;
  if (argc > 16) {
    bigArgs.resize(argc);
    bigHeld.resize(argc);
    args = bigArgs.data();
    held = bigHeld.data();
  }
  // The last argument is on top, so filling from the end puts the first one pushed in args[0].
  for (int32_t i = argc - 1; i >= 0; --i) {
    ScriptValue v = t->PopValue();
    if (v.type == SCRIPT_STRING) {
      held[i] = v.value;
      args[i] = ScriptArg{0, scr_string_text(v.value).c_str()};
    } else {
      // A held word of 0 stands for "no string" in the release loop, which relies on string
      // handles not being 0.
      held[i] = 0;
      args[i] = ScriptArg{v.value, nullptr};
    }
  }
  ScriptResult r = scr_native_for_call(index)(t, args, argc);
  // The result may point into an argument's text: take it before releasing.
  if (!t->killed) {
    // A result type outside these three pushes nothing, so the stack is left just without the
    // arguments.
    switch (rtype) {
      case SCRIPT_RESULT_INT:
      case SCRIPT_RESULT_FLOAT:
        push(t, r.word);
        break;
      case SCRIPT_RESULT_TEXT:
        t->PushText(r.text ? r.text : "");
        break;
      default:
        break;
    }
  }
  for (int32_t i = 0; i < argc; ++i)
    if (held[i]) scr_string_release(held[i]);
  // The native may have killed this thread. The result is skipped then, but the argument strings
  // above still had to be released.
  if (t->killed) return -1;
  // A native can leave a wait on the thread. If the wait is not over yet, 0 ends this turn with
  // the pc already past the call.
  return t->CheckWait() ? 0 : 1;
}

// Pops two numbers: b on top, a below it.
#define POP2           \
  uint32_t b = popn(t); \
  uint32_t a = popn(t)

// Handlers are entered with the pc just past the opcode word and read their own operands. They
// return 1 to go on, 0 to yield and -1 to end the thread.
int op_nop(CScriptThread*) { return 1; }
int op_retv(CScriptThread* t) { return do_return(t, true); }
int op_ret(CScriptThread* t) { return do_return(t, false); }
int op_reserve(CScriptThread* t) {
  int32_t n = as_int(t->Operand());
  if (n > 0) {
    // Tested in 64 bits before Reserve adds the two as 32-bit ints: an n of 0x7FFFFFFF would
    // overflow there.
    if (uint64_t(t->count) + uint64_t(n) >= SCRIPT_STACK_LIMIT) t->Fault("stack overflow");
    t->Reserve(n);
  }
  return 1;
}
// The target is read first, so the pc pushed is already past the operand and serves as the return
// address. The frame then indexes the word that holds the caller's frame, which is the layout
// do_return and local_slot expect.
int op_call(CScriptThread* t) {
  uint32_t target = t->Operand();
  push(t, t->pc);
  push(t, static_cast<uint32_t>(t->frame));
  t->pc = target;
  t->frame = t->count - 1;
  return 1;
}
int op_native(CScriptThread* t) { return do_native(t); }
int op_push(CScriptThread* t) {
  push(t, t->Operand());
  return 1;
}
int op_pushs(CScriptThread* t) {
  const char* s = t->module->GetString(as_int(t->Operand()));
  if (!s) t->Fault("string constant index out of range");
  t->PushText(s);
  return 1;
}
int op_ldl(CScriptThread* t) {
  load_checked(t, local_slot(t, as_int(t->Operand())), "local index outside the frame");
  return 1;
}
int op_ldm(CScriptThread* t) {
  load_checked(t, module_slot(t, as_int(t->Operand())), "module variable index out of range");
  return 1;
}
// An index of 64 or more pushes nothing, unlike the local and module loads, which fault.
int op_ldg(CScriptThread* t) {
  uint32_t g = t->Operand();
  if (g < 64) push(t, g_scriptGlobals[g]);
  return 1;
}
// The value is popped before the slot is looked up, so the slot it came from no longer counts as
// part of the frame. The fast store in run_loop keeps to the same bound.
int op_stl(CScriptThread* t) {
  int32_t i = as_int(t->Operand());
  ScriptValue v = t->PopValue();
  store_checked(t, local_slot(t, i), v, "local index outside the frame");
  return 1;
}
int op_stm(CScriptThread* t) {
  int32_t i = as_int(t->Operand());
  ScriptValue v = t->PopValue();
  store_checked(t, module_slot(t, i), v, "module variable index out of range");
  return 1;
}
int op_stg(CScriptThread* t) {
  uint32_t g = t->Operand();
  store_global(g, t->PopValue());
  return 1;
}
int op_pop(CScriptThread* t) {
  drop(t);
  return 1;
}
// Integer arithmetic is done on unsigned words, where overflow wraps by definition: 0x7FFFFFFF + 1
// gives 0x80000000.
int op_addi(CScriptThread* t) { POP2; push(t, a + b); return 1; }
int op_addf(CScriptThread* t) { POP2; push(t, fbits(as_float(a) + as_float(b))); return 1; }
// The left string object is extended and goes back on the stack, so a chain of joins keeps growing
// one object. If just one side is a string, that object is the result; two numbers give an empty
// text.
int op_concat(CScriptThread* t) {
  ScriptValue b = t->PopValue();
  ScriptValue a = t->PopValue();
  if (a.type == SCRIPT_STRING) {
    // Append into a's own object; the source b is a different live object.
    if (b.type == SCRIPT_STRING) scr_string_mutable(a.value) += scr_string_text(b.value);
    scr_value_release(b);
    t->PushValue(a);
  } else if (b.type == SCRIPT_STRING) {
    t->PushValue(b);
  } else {
    t->PushText("");
  }
  return 1;
}
int op_subi(CScriptThread* t) { POP2; push(t, a - b); return 1; }
int op_subf(CScriptThread* t) { POP2; push(t, fbits(as_float(a) - as_float(b))); return 1; }
int op_muli(CScriptThread* t) { POP2; push(t, a * b); return 1; }
int op_mulf(CScriptThread* t) { POP2; push(t, fbits(as_float(a) * as_float(b))); return 1; }
// Division and remainder by 0, and of the most negative int by -1, give 0.
int op_divi(CScriptThread* t) {
  POP2;
  uint32_t r = 0;
  // Both excluded cases are undefined in C++ and trap on common processors: 0x80000000 / -1 would
  // be 2147483648, which an int can't hold. Other quotients round toward zero, so -7 / 2 is -3.
  if (b != 0 && !(a == kIntMin && b == 0xFFFFFFFFu)) r = static_cast<uint32_t>(as_int(a) / as_int(b));
  push(t, r);
  return 1;
}
// No test for zero is needed: IEEE division gives an infinity or a NaN, which is pushed like
// another number.
int op_divf(CScriptThread* t) { POP2; push(t, fbits(as_float(a) / as_float(b))); return 1; }
int op_modi(CScriptThread* t) {
  POP2;
  uint32_t r = 0;
  // The remainder takes the sign of the left operand: -7 % 2 is -1.
  if (b != 0 && !(a == kIntMin && b == 0xFFFFFFFFu)) r = static_cast<uint32_t>(as_int(a) % as_int(b));
  push(t, r);
  return 1;
}
int op_modf(CScriptThread* t) { POP2; (void)a; (void)b; push(t, 0); return 1; }
int op_negi(CScriptThread* t) { push(t, 0u - popn(t)); return 1; }
// Flipping the top bit changes the sign of a float without arithmetic, so 0.0 becomes -0.0.
int op_negf(CScriptThread* t) { push(t, popn(t) ^ 0x80000000u); return 1; }
int op_not(CScriptThread* t) { push(t, ~popn(t)); return 1; }

int op_incl(CScriptThread* t) { bump(t, local_slot(t, as_int(t->Operand())), 1, kBadLocal); return 1; }
int op_incm(CScriptThread* t) { bump(t, module_slot(t, as_int(t->Operand())), 1, kBadModuleVar); return 1; }
int op_incg(CScriptThread* t) { bump_global(t->Operand(), 1); return 1; }
// The decrements share bump with the increments and add 0xFFFFFFFF, which is -1 once it wraps.
int op_decl(CScriptThread* t) { bump(t, local_slot(t, as_int(t->Operand())), 0xFFFFFFFFu, kBadLocal); return 1; }
int op_decm(CScriptThread* t) { bump(t, module_slot(t, as_int(t->Operand())), 0xFFFFFFFFu, kBadModuleVar); return 1; }
int op_decg(CScriptThread* t) { bump_global(t->Operand(), 0xFFFFFFFFu); return 1; }

int op_and(CScriptThread* t) { POP2; push(t, a & b); return 1; }
int op_or(CScriptThread* t) { POP2; push(t, a | b); return 1; }
int op_xor(CScriptThread* t) { POP2; push(t, a ^ b); return 1; }

// String comparison: both operands released, a non-string counts as "".
template <typename Pred>
int cmp_text(CScriptThread* t, Pred pred) {
  ScriptValue b = t->PopValue();
  ScriptValue a = t->PopValue();
  // The comparison reads the operands' own text, so both are released after it and not before.
  int c = scr_compare_text(scr_value_text(a), scr_value_text(b));
  scr_value_release(a);
  scr_value_release(b);
  push(t, pred(c) ? 1 : 0);
  return 1;
}

// The operand pushed first is on the left: pushing 3 and then 5 makes "less" true. The casts make
// the order signed, so 0xFFFFFFFF counts as -1.
#define CMP_INT(name, op) \
  int name(CScriptThread* t) { POP2; push(t, as_int(a) op as_int(b) ? 1 : 0); return 1; }
// With a NaN on either side these comparisons give 0, as IEEE ordering does.
#define CMP_FLOAT(name, op) \
  int name(CScriptThread* t) { POP2; push(t, as_float(a) op as_float(b) ? 1 : 0); return 1; }
// The lambda tests the sign of the comparison result against 0, so the six text opcodes share
// cmp_text.
#define CMP_TEXT(name, op) \
  int name(CScriptThread* t) { return cmp_text(t, [](int c) { return c op 0; }); }

CMP_INT(op_eqi, ==)
int op_eqf(CScriptThread* t) { POP2; push(t, a == b ? 1 : 0); return 1; }  // bit patterns
CMP_TEXT(op_eqs, ==)
CMP_INT(op_nei, !=)
int op_nef(CScriptThread* t) { POP2; push(t, a != b ? 1 : 0); return 1; }
CMP_TEXT(op_nes, !=)
CMP_INT(op_gti, >)
CMP_FLOAT(op_gtf, >)
CMP_TEXT(op_gts, >)
CMP_INT(op_gei, >=)
CMP_FLOAT(op_gef, >=)
CMP_TEXT(op_ges, >=)
CMP_INT(op_lti, <)
CMP_FLOAT(op_ltf, <)
CMP_TEXT(op_lts, <)
CMP_INT(op_lei, <=)
CMP_FLOAT(op_lef, <=)
CMP_TEXT(op_les, <=)

int op_lnot(CScriptThread* t) { push(t, popn(t) == 0 ? 1 : 0); return 1; }
// Both operands have been evaluated and popped by now, so there is no short circuit. A string
// counts as 0 and therefore as false.
int op_land(CScriptThread* t) { POP2; push(t, (a != 0 && b != 0) ? 1 : 0); return 1; }
int op_lor(CScriptThread* t) { POP2; push(t, (a != 0 || b != 0) ? 1 : 0); return 1; }

int op_jmp(CScriptThread* t) { t->pc = t->Operand(); return 1; }
// The target is read even when the jump is not taken, because reading it is what moves the pc to
// the next instruction.
int op_jnz(CScriptThread* t) {
  uint32_t target = t->Operand();
  if (popn(t) != 0) t->pc = target;
  return 1;
}
int op_jz(CScriptThread* t) {
  uint32_t target = t->Operand();
  if (popn(t) == 0) t->pc = target;
  return 1;
}
// The count is masked to 0 through 31, since a shift by 32 or more is undefined in C++; a count of
// 33 shifts by 1. The right shift below works on the signed value and keeps the sign.
int op_shl(CScriptThread* t) { POP2; push(t, a << (b & 31)); return 1; }
int op_sar(CScriptThread* t) { POP2; push(t, static_cast<uint32_t>(as_int(a) >> (b & 31))); return 1; }
// One arm of a switch. A match consumes the tested value and jumps; otherwise the value goes back
// so that the next arm can test it. With 7 on the stack, arm 5 leaves it there and arm 7 takes it.
// A string matches no arm.
int op_case(CScriptThread* t) {
  uint32_t value = t->Operand();
  uint32_t target = t->Operand();
  ScriptValue a = t->PopValue();
  if (a.type != SCRIPT_STRING && a.value == value) {
    t->pc = target;
  } else {
    t->PushValue(a);
  }
  return 1;
}
// The wait is tested at once, so one that is already over lets the thread run on in the same turn.
int op_sleep(CScriptThread* t) {
  CScriptThread::WaitArg n{SCRIPT_NUMBER, popn(t), nullptr};
  t->SetWait(SCRIPT_WAIT_TICKS, 1, &n, 1);
  return t->CheckWait() ? 0 : 1;
}
int op_waitfn(CScriptThread* t) {
  ScriptValue name = t->PopValue();
  // The text is copied out because releasing the name may free it, while SetWait still reads it
  // through the pointer.
  std::string text(scr_value_text(name));
  scr_value_release(name);
  CScriptThread::WaitArg a{SCRIPT_STRING, 0, text.c_str()};
  t->SetWait(SCRIPT_WAIT_FUNCTION, 1, &a, 1);
  return t->CheckWait() ? 0 : 1;
}
int op_running(CScriptThread* t) {
  ScriptValue name = t->PopValue();
  std::string text(scr_value_text(name));
  scr_value_release(name);
  push(t, static_cast<uint32_t>(scr_function_running_name(text.c_str())));
  return 1;
}
// The stack holds the name and then four ints, with the fourth on top, so the array is filled
// backwards. The new thread gets this thread's owner.
int op_spawn(CScriptThread* t) {
  int32_t args[4];
  for (int i = 3; i >= 0; --i) args[i] = as_int(popn(t));
  ScriptValue name = t->PopValue();
  std::string text(scr_value_text(name));
  scr_value_release(name);
  scr_call_by_name(t->owner, text.c_str(), args, 4);
  // Starting the other thread may have led to this one being killed, so the flag is looked at
  // before going on.
  return t->killed ? -1 : 1;
}
int op_itof(CScriptThread* t) { push(t, fbits(static_cast<float>(as_int(popn(t))))); return 1; }
int op_itos(CScriptThread* t) { t->PushText(scr_int_to_text(as_int(popn(t)))); return 1; }
int op_ftoi(CScriptThread* t) { push(t, static_cast<uint32_t>(scr_float_to_int(as_float(popn(t))))); return 1; }
int op_ftos(CScriptThread* t) { t->PushText(scr_float_to_text(as_float(popn(t)))); return 1; }
int op_stoi(CScriptThread* t) { drop(t); push(t, 0); return 1; }
int op_stof(CScriptThread* t) { drop(t); push(t, 0); return 1; }

// Indexed forms: the operand is the base, the index is popped.
inline int64_t indexed(CScriptThread* t) {
  int64_t base = as_int(t->Operand());
  return base + as_int(popn(t));
}
// Globals use plain unsigned addition, so a negative index works by wrapping: base 5 with index -2
// gives global 3. A result of 64 or more is ignored by the handlers that use it.
inline uint32_t indexed_global(CScriptThread* t) {
  uint32_t base = t->Operand();
  return base + popn(t);
}
int op_ldlx(CScriptThread* t) {
  load_checked(t, local_slot(t, indexed(t)), "local index outside the frame");
  return 1;
}
int op_ldmx(CScriptThread* t) {
  load_checked(t, module_slot(t, indexed(t)), "module variable index out of range");
  return 1;
}
int op_ldgx(CScriptThread* t) {
  uint32_t g = indexed_global(t);
  if (g < 64) push(t, g_scriptGlobals[g]);
  return 1;
}
int op_stlx(CScriptThread* t) {
  // The index lies above the value on the stack, so it has to be popped first.
  int64_t i = indexed(t);
  ScriptValue v = t->PopValue();
  store_checked(t, local_slot(t, i), v, "local index outside the frame");
  return 1;
}
int op_stmx(CScriptThread* t) {
  int64_t i = indexed(t);
  ScriptValue v = t->PopValue();
  store_checked(t, module_slot(t, i), v, "module variable index out of range");
  return 1;
}
int op_stgx(CScriptThread* t) {
  uint32_t g = indexed_global(t);
  store_global(g, t->PopValue());
  return 1;
}
int op_inclx(CScriptThread* t) { bump(t, local_slot(t, indexed(t)), 1, kBadLocal); return 1; }
int op_incmx(CScriptThread* t) { bump(t, module_slot(t, indexed(t)), 1, kBadModuleVar); return 1; }
int op_incgx(CScriptThread* t) { bump_global(indexed_global(t), 1); return 1; }
int op_declx(CScriptThread* t) { bump(t, local_slot(t, indexed(t)), 0xFFFFFFFFu, kBadLocal); return 1; }
int op_decmx(CScriptThread* t) { bump(t, module_slot(t, indexed(t)), 0xFFFFFFFFu, kBadModuleVar); return 1; }
int op_decgx(CScriptThread* t) { bump_global(indexed_global(t), 0xFFFFFFFFu); return 1; }

// The whole opcode set in order: handler, operand words.
#define SCRIPT_OPCODES(X)                                                                    \
  X(0, op_nop, 0) X(1, op_retv, 1) X(2, op_ret, 1) X(3, op_reserve, 1) X(4, op_call, 1)    \
  X(5, op_native, 2) X(6, op_push, 1) X(7, op_pushs, 1) X(8, op_ldl, 1) X(9, op_ldm, 1)     \
  X(10, op_ldg, 1) X(11, op_stl, 1) X(12, op_stm, 1) X(13, op_stg, 1) X(14, op_pop, 0)      \
  X(15, op_addi, 0) X(16, op_addf, 0) X(17, op_concat, 0) X(18, op_subi, 0)                 \
  X(19, op_subf, 0) X(20, op_muli, 0) X(21, op_mulf, 0) X(22, op_divi, 0) X(23, op_divf, 0) \
  X(24, op_modi, 0) X(25, op_modf, 0) X(26, op_negi, 0) X(27, op_negf, 0) X(28, op_not, 0)  \
  X(29, op_incl, 1) X(30, op_incm, 1) X(31, op_incg, 1) X(32, op_decl, 1)                   \
  X(33, op_decm, 1) X(34, op_decg, 1) X(35, op_and, 0) X(36, op_or, 0) X(37, op_xor, 0)     \
  X(38, op_eqi, 0) X(39, op_eqf, 0) X(40, op_eqs, 0) X(41, op_nei, 0) X(42, op_nef, 0)      \
  X(43, op_nes, 0) X(44, op_gti, 0) X(45, op_gtf, 0) X(46, op_gts, 0) X(47, op_gei, 0)      \
  X(48, op_gef, 0) X(49, op_ges, 0) X(50, op_lti, 0) X(51, op_ltf, 0) X(52, op_lts, 0)      \
  X(53, op_lei, 0) X(54, op_lef, 0) X(55, op_les, 0) X(56, op_lnot, 0) X(57, op_land, 0)    \
  X(58, op_lor, 0) X(59, op_jmp, 1) X(60, op_jnz, 1) X(61, op_jz, 1) X(62, op_shl, 0)       \
  X(63, op_sar, 0) X(64, op_case, 2) X(65, op_nop, 0) X(66, op_sleep, 0) X(67, op_nop, 0)   \
  X(68, op_nop, 0) X(69, op_waitfn, 0) X(70, op_running, 0) X(71, op_spawn, 0)              \
  X(72, op_itof, 0) X(73, op_itos, 0) X(74, op_ftoi, 0) X(75, op_ftos, 0) X(76, op_stoi, 0) \
  X(77, op_stof, 0) X(78, op_ldlx, 1) X(79, op_ldmx, 1) X(80, op_ldgx, 1) X(81, op_stlx, 1) \
  X(82, op_stmx, 1) X(83, op_stgx, 1) X(84, op_inclx, 1) X(85, op_incmx, 1)                 \
  X(86, op_incgx, 1) X(87, op_declx, 1) X(88, op_decmx, 1) X(89, op_decgx, 1)

// One instruction; the switch lets the compiler inline every handler.
inline int step_inner(CScriptThread* t) {
  const CScriptModule* m = t->module;
  uint32_t pc = t->pc;
  // The last valid pc is 4 bytes before the end, so that a whole opcode word can be read. Jumps
  // don't check their targets; a bad one is caught here on the next step.
  if (pc < SO_HEADER_SIZE || pc > m->Size() - 4) t->Fault("pc outside the module");
  uint32_t op;
  memcpy(&op, m->Code() + pc, 4);
  // Moved before the dispatch, because the handlers read their operands from the pc. A word that
  // is no opcode has thereby been skipped as well.
  t->pc = pc + 4;
  switch (op) {
#define CASE(n, fn, ops) \
  case n:                \
    return fn(t);
    SCRIPT_OPCODES(CASE)
#undef CASE
    default:
      return 0;  // not an opcode: skipped, and the thread yields
  }
}

// The run loop. The common number-only cases of the hot opcodes run here
// with pc, stack and frame held in locals; anything else (a string, an index
// out of range, a full stack, a short operand) goes to the opcode's handler,
// which is the reference behaviour, with the thread's fields written back.
int run_loop(CScriptThread* t) {
  // These locals mirror the thread's fields, which are out of date while fast cases run. They must
  // be written back before a handler, a fault or a return, and read again after a handler.
  CScriptModule* m = t->module;
  const uint8_t* code = m->Code();
  const uint32_t last = m->Size() - 4;  // the last place a word can start
  // Not read again after a handler, so the module's variable array must stay in place while the
  // loop runs.
  ScriptValue* vars = m->Vars();
  const int64_t varCount = m->VarCount();
  const uint8_t* fuse = m->Fusion();
  uint32_t pc = t->pc;
  ScriptValue* st = t->stack;
  int32_t cnt = t->count;
  int32_t cap = t->capacity;
  int32_t fr = t->frame;
  // Set at the plain label. Cases shared by two opcodes and the slow path depend on it, so a fused
  // case that gives up must go to plain and not to slow: op would still hold an earlier
  // instruction.
  uint32_t op = 0;
  int r = 0;
  auto word = [code](uint32_t at) {
    uint32_t w;
    memcpy(&w, code + at, 4);
    return w;
  };
  // Every fast case dispatches the next instruction itself, so the branch
  // predictor sees one indirect jump per case instead of one shared by all.
  static const void* const kFast[SCRIPT_OPCODE_COUNT] = {
      &&slow,
      &&L1,
      &&L2,
      &&slow,
      &&L4,
      &&slow,
      &&L6,
      &&slow,
      &&L8,
      &&L9,
      &&slow,
      &&L11,
      &&L12,
      &&slow,
      &&slow,
      &&L15,
      &&slow,
      &&slow,
      &&L18,
      &&slow,
      &&L20,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&L29,
      &&slow,
      &&slow,
      &&L32,
      &&slow,
      &&slow,
      &&L35,
      &&L36,
      &&L37,
      &&L38,
      &&slow,
      &&slow,
      &&L41,
      &&slow,
      &&slow,
      &&L44,
      &&slow,
      &&slow,
      &&L47,
      &&slow,
      &&slow,
      &&L50,
      &&slow,
      &&slow,
      &&L53,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&L59,
      &&L60,
      &&L61,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow,
      &&slow};
  // Common runs of number instructions (load, load, compare, branch; load,
  // load, add, store; ...) found when the module was loaded run as one case;
  // each checks everything its instructions would and otherwise falls back
  // to running them one by one.
  static const void* const kFused[] = {
      &&plain,
      &&F1,
      &&F2,
      &&F3,
      &&F4,
      &&F5,
      &&F6,
      &&F7,
      &&F8,
      &&F9,
      &&F10,
      &&F11,
      &&F12,
      &&F13,
      &&F14,
      &&F15,
      &&F16,
      &&F17,
      &&F18,
      &&F19,
      &&F20,
      &&F21,
      &&F22,
      &&F23,
      &&F24,
      &&F25,
      &&F26,
      &&F27,
      &&F28,
      &&F29,
      &&F30,
      &&F31,
      &&F32,
      &&F33,
      &&F34,
      &&F35,
      &&F36,
      &&F37,
      &&F38,
      &&F39,
      &&F40,
      &&F41,
      &&F42,
      &&F43};
  // A fusion byte indexes this label table directly, so adding a run means extending the table,
  // the count and the cases together.
  static_assert(sizeof kFused / sizeof kFused[0] == kFusedKinds + 1);
// One unsigned comparison covers both ends: a pc below the header wraps to a huge number and fails
// too. The fusion table has one byte per aligned word, so an unaligned pc must ignore it, or it
// would pick up the mark of the word it lies in.
#define NEXT()                                                                       \
  do {                                                                               \
    if (pc - SO_HEADER_SIZE > last - SO_HEADER_SIZE) goto badpc;                     \
    if (const uint8_t f = fuse[pc >> 2]; f != 0 && (pc & 3) == 0) goto* kFused[f]; \
    goto plain;                                                                      \
  } while (0)

  // The first dispatch also checks the starting pc, before any word of code is read.
  NEXT();
// With the increment at 400, its index is at 404, the jump at 408 and the target at 412. The scan
// made sure that these 16 bytes exist, so no operand check is needed here.
F43: {  // incl i; jmp target
  int64_t k = int64_t(fr) + as_int(word(pc + 4));
  // A bad slot or a string goes to plain, where the increment runs alone and its handler faults or
  // leaves the string be.
  if (k < 0 || k >= cnt || st[k].type != SCRIPT_NUMBER) goto plain;
  st[k].value += 1;
  pc = word(pc + 12);
  NEXT();
}
plain:
  op = word(pc);
  // Tested before the table is indexed; the slow path then skips the word and yields.
  if (op >= SCRIPT_OPCODE_COUNT) goto slow;
  goto* kFast[op];
      // The first of the fused compare-and-branch cases. The two loads take 8 bytes each, the
      // compare sits at pc + 16, the branch at pc + 20 with its target at pc + 24, and the code
      // goes on at pc + 28. Two pushes, a compare and a pop cancel out, so the stack is not
      // touched at all.
      F1: {  // ldl, ldl, cmp 38, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        // When the stack is nearly full the run is given up, although nothing would be pushed: run
        // singly, the loads may grow the capacity, and that is visible in the state image.
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        // Popping the compare's result would have left this type behind, so the fused form sets it
        // as well.
        t->lastType = SCRIPT_NUMBER;
        pc = (a == b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      // The jz form jumps when the comparison fails: locals 3 and 5 are unequal, so the branch to
      // pc + 24's target is taken.
      F2: {  // ldl, ldl, cmp 38, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = !(a == b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F3: {  // ldl, ldl, cmp 41, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = (a != b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F4: {  // ldl, ldl, cmp 41, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = !(a != b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      // The ordering cases compare signed values, as the op_gti family does: 0xFFFFFFFF is -1 and
      // not greater than 0.
      F5: {  // ldl, ldl, cmp 44, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) > as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F6: {  // ldl, ldl, cmp 44, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) > as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F7: {  // ldl, ldl, cmp 47, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) >= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F8: {  // ldl, ldl, cmp 47, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) >= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F9: {  // ldl, ldl, cmp 50, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) < as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F10: {  // ldl, ldl, cmp 50, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) < as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F11: {  // ldl, ldl, cmp 53, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) <= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F12: {  // ldl, ldl, cmp 53, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) <= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      // From here to F24 the second operand is a constant in the code, so it needs no slot or type
      // check.
      F13: {  // ldl, push, cmp 38, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = (a == b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F14: {  // ldl, push, cmp 38, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = !(a == b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F15: {  // ldl, push, cmp 41, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = (a != b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F16: {  // ldl, push, cmp 41, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = !(a != b) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F17: {  // ldl, push, cmp 44, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) > as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F18: {  // ldl, push, cmp 44, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) > as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F19: {  // ldl, push, cmp 47, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) >= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F20: {  // ldl, push, cmp 47, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) >= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F21: {  // ldl, push, cmp 50, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) < as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      // This fits a loop test such as "i < 10": with i at 9 the code runs on into the body at pc +
      // 28, and with i at 10 the jump leaves the loop.
      F22: {  // ldl, push, cmp 50, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) < as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F23: {  // ldl, push, cmp 53, jnz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = (as_int(a) <= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      F24: {  // ldl, push, cmp 53, jz
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        t->lastType = SCRIPT_NUMBER;
        pc = !(as_int(a) <= as_int(b)) ? word(pc + 24) : pc + 28;
        NEXT();
      }
      // Computes and stores without going through the stack. The run is 28 bytes: two loads of 8,
      // the operation of 4 and the store of 8.
      F25: {  // ldl, ldl, bin 15, stl
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        int64_t kc = int64_t(fr) + as_int(word(pc + 24));
        // The target must already hold a number. A string there has to be released first, which
        // the single store's handler does.
        if (kc < 0 || kc >= cnt || st[kc].type != SCRIPT_NUMBER) goto plain;
        // Both inputs were read before this write, so the target may be one of them, as in x = x +
        // y.
        st[kc].value = a + b;
        t->lastType = SCRIPT_NUMBER;
        pc += 28;
        NEXT();
      }
      F26: {  // ldl, ldl, bin 18, stl
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        int64_t kc = int64_t(fr) + as_int(word(pc + 24));
        if (kc < 0 || kc >= cnt || st[kc].type != SCRIPT_NUMBER) goto plain;
        st[kc].value = a - b;
        t->lastType = SCRIPT_NUMBER;
        pc += 28;
        NEXT();
      }
      F27: {  // ldl, ldl, bin 20, stl
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        int64_t kc = int64_t(fr) + as_int(word(pc + 24));
        if (kc < 0 || kc >= cnt || st[kc].type != SCRIPT_NUMBER) goto plain;
        // The low 32 bits of a product are the same for signed and unsigned words: 0xFFFFFFFE * 3
        // gives 0xFFFFFFFA, which is -2 * 3 = -6.
        st[kc].value = a * b;
        t->lastType = SCRIPT_NUMBER;
        pc += 28;
        NEXT();
      }
      F28: {  // ldl, ldl, bin 35, stl
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        int64_t kc = int64_t(fr) + as_int(word(pc + 24));
        if (kc < 0 || kc >= cnt || st[kc].type != SCRIPT_NUMBER) goto plain;
        st[kc].value = a & b;
        t->lastType = SCRIPT_NUMBER;
        pc += 28;
        NEXT();
      }
      F29: {  // ldl, ldl, bin 36, stl
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        int64_t kc = int64_t(fr) + as_int(word(pc + 24));
        if (kc < 0 || kc >= cnt || st[kc].type != SCRIPT_NUMBER) goto plain;
        st[kc].value = a | b;
        t->lastType = SCRIPT_NUMBER;
        pc += 28;
        NEXT();
      }
      F30: {  // ldl, ldl, bin 37, stl
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        int64_t kc = int64_t(fr) + as_int(word(pc + 24));
        if (kc < 0 || kc >= cnt || st[kc].type != SCRIPT_NUMBER) goto plain;
        st[kc].value = a ^ b;
        t->lastType = SCRIPT_NUMBER;
        pc += 28;
        NEXT();
      }
      // The same loads and operation without a store: the result stays on the stack, so the count
      // grows by one and the pc by 20. The check against the capacity covers this push.
      F31: {  // ldl, ldl, bin 15
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        st[cnt++] = ScriptValue{a + b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F32: {  // ldl, ldl, bin 18
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        st[cnt++] = ScriptValue{a - b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F33: {  // ldl, ldl, bin 20
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        st[cnt++] = ScriptValue{a * b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F34: {  // ldl, ldl, bin 35
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        st[cnt++] = ScriptValue{a & b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F35: {  // ldl, ldl, bin 36
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        st[cnt++] = ScriptValue{a | b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F36: {  // ldl, ldl, bin 37
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        int64_t kb = int64_t(fr) + as_int(word(pc + 12));
        if (kb < 0 || kb >= cnt || st[kb].type != SCRIPT_NUMBER) goto plain;
        const uint32_t b = st[kb].value;
        st[cnt++] = ScriptValue{a ^ b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F37: {  // ldl, push, bin 15
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        st[cnt++] = ScriptValue{a + b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      // The constant is the right-hand operand: a local of 7 with a constant of 1 pushes 6.
      F38: {  // ldl, push, bin 18
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        st[cnt++] = ScriptValue{a - b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F39: {  // ldl, push, bin 20
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        st[cnt++] = ScriptValue{a * b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F40: {  // ldl, push, bin 35
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        st[cnt++] = ScriptValue{a & b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F41: {  // ldl, push, bin 36
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        st[cnt++] = ScriptValue{a | b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      F42: {  // ldl, push, bin 37
        int64_t ka = int64_t(fr) + as_int(word(pc + 4));
        if (ka < 0 || ka >= cnt || st[ka].type != SCRIPT_NUMBER || cnt + 3 >= cap) goto plain;
        const uint32_t a = st[ka].value;
        const uint32_t b = word(pc + 12);
        st[cnt++] = ScriptValue{a ^ b, SCRIPT_NUMBER};
        t->lastType = SCRIPT_NUMBER;
        pc += 20;
        NEXT();
      }
      // With two or fewer free slots the handler does the push, so growth and overflow are dealt
      // with in one place. The pc test makes sure the operand word lies inside the module.
      L6:  // push
        if (!(pc + 4 <= last) || cnt + 2 >= cap) goto slow;
        st[cnt++] = ScriptValue{word(pc + 4), SCRIPT_NUMBER};
        pc += 8;
        NEXT();
      L8: {  // ldl
        if (!(pc + 4 <= last) || cnt + 2 >= cap) goto slow;
        int64_t k = int64_t(fr) + as_int(word(pc + 4));
        // A string goes to the handler, since a bare copy of the slot would leave two owners for
        // one string.
        if (k < 0 || k >= cnt || st[k].type != SCRIPT_NUMBER) goto slow;
        st[cnt] = st[k];
        ++cnt;
        pc += 8;
        NEXT();
      }
      L9: {  // ldm
        if (!(pc + 4 <= last) || cnt + 2 >= cap) goto slow;
        // Module variables are indexed from 0 and not from the frame; otherwise this follows the
        // local load.
        int64_t k = as_int(word(pc + 4));
        if (k < 0 || k >= varCount || vars[k].type != SCRIPT_NUMBER) goto slow;
        st[cnt++] = vars[k];
        pc += 8;
        NEXT();
      }
      L11: {  // stl
        if (!(pc + 4 <= last) || cnt < 1 || st[cnt - 1].type != SCRIPT_NUMBER) goto slow;
        int64_t k = int64_t(fr) + as_int(word(pc + 4));
        // The bound is cnt - 1 because the value being stored is about to leave the stack and
        // can't be its own target. A string in the slot goes to the handler, which releases it.
        if (k < 0 || k >= cnt - 1 || st[k].type != SCRIPT_NUMBER) goto slow;
        st[k].value = st[cnt - 1].value;
        --cnt;
        // In this loop the cases that pop a value set lastType, while pushes, jumps and increments
        // leave it as it was.
        t->lastType = SCRIPT_NUMBER;
        pc += 8;
        NEXT();
      }
      L12: {  // stm
        if (!(pc + 4 <= last) || cnt < 1 || st[cnt - 1].type != SCRIPT_NUMBER) goto slow;
        int64_t k = as_int(word(pc + 4));
        if (k < 0 || k >= varCount || vars[k].type != SCRIPT_NUMBER) goto slow;
        vars[k].value = st[cnt - 1].value;
        --cnt;
        t->lastType = SCRIPT_NUMBER;
        pc += 8;
        NEXT();
      }
      L29:    // incl
      L32: {  // decl
        if (!(pc + 4 <= last)) goto slow;
        int64_t k = int64_t(fr) + as_int(word(pc + 4));
        if (k < 0 || k >= cnt || st[k].type != SCRIPT_NUMBER) goto slow;
        // Both opcodes end up here, and op tells them apart: 29 adds 1, and 32 adds 0xFFFFFFFF,
        // which takes 1 away.
        st[k].value += op == 29 ? 1u : 0xFFFFFFFFu;
        pc += 8;
        NEXT();
      }
// The OR tests both types at once; it relies on a string's type having a bit that SCRIPT_NUMBER
// lacks. The result replaces the left operand and the right one is dropped: 9 and 4 under opcode
// 18 leave 5.
#define FAST_BINARY(n, expr)                                                           L##n: {                                                                              if (cnt < 2 || (st[cnt - 1].type | st[cnt - 2].type) != SCRIPT_NUMBER) goto slow;       const uint32_t a = st[cnt - 2].value, b = st[cnt - 1].value;                         st[cnt - 2].value = (expr);                                                          --cnt;                                                                               t->lastType = SCRIPT_NUMBER;                                                         pc += 4;                                                                             NEXT();                                                                          }
      FAST_BINARY(15, a + b)
      FAST_BINARY(18, a - b)
      FAST_BINARY(20, a * b)
      FAST_BINARY(35, a & b)
      FAST_BINARY(36, a | b)
      FAST_BINARY(37, a ^ b)
      FAST_BINARY(38, a == b ? 1u : 0u)
      FAST_BINARY(41, a != b ? 1u : 0u)
      FAST_BINARY(44, as_int(a) > as_int(b) ? 1u : 0u)
      FAST_BINARY(47, as_int(a) >= as_int(b) ? 1u : 0u)
      FAST_BINARY(50, as_int(a) < as_int(b) ? 1u : 0u)
      FAST_BINARY(53, as_int(a) <= as_int(b) ? 1u : 0u)
#undef FAST_BINARY
      L59:  // jmp
        if (!(pc + 4 <= last)) goto slow;
        // The target needs no test here, because NEXT checks the pc before reading from it.
        pc = word(pc + 4);
        NEXT();
      L60:    // jnz
      L61: {  // jz
        if (!(pc + 4 <= last) || cnt < 1 || st[cnt - 1].type != SCRIPT_NUMBER) goto slow;
        bool zero = st[--cnt].value == 0;
        t->lastType = SCRIPT_NUMBER;
        // One expression serves both opcodes: jz jumps when zero is true, jnz when it is false. A
        // popped 0 under opcode 60 compares true with false, so the code goes on at pc + 8.
        pc = zero == (op == 61) ? word(pc + 4) : pc + 8;
        NEXT();
      }
      // Builds the same two-word frame as op_call. With count 20, frame 5 and pc 200, slot 20 gets
      // 208, slot 21 gets 5, the frame becomes 21 and the count 22.
      L4:  // call
        if (!(pc + 4 <= last) || cnt + 4 >= cap) goto slow;
        st[cnt++] = ScriptValue{pc + 8, SCRIPT_NUMBER};
        st[cnt++] = ScriptValue{static_cast<uint32_t>(fr), SCRIPT_NUMBER};
        fr = cnt - 1;
        pc = word(pc + 4);
        NEXT();
      // Unwinds in one move what do_return does value by value. With frame 12 and n 2, base is 9:
      // the arguments are slots 9 and 10, the saved pc is slot 11 and the saved frame slot 12. A
      // returned value ends up in slot 9.
      L1:    // retv
      L2: {  // ret
        if (!(pc + 4 <= last)) goto slow;
        const int32_t n = as_int(word(pc + 4));
        const int32_t top = op == 1 ? cnt - 1 : cnt;  // slots above this are the value
        const int64_t base = int64_t(fr) - 1 - n;     // where the arguments begin
        if (op == 1 && cnt < 1) goto slow;
        // Both saved words and the n arguments must really lie on the stack below top; odd frames
        // are left to do_return, which copes with them.
        if (n < 0 || fr < 1 || fr >= top || base < 0) goto slow;
        bool plain = true;
        // The count is simply cut below, which would lose strings in the dropped slots. If one is
        // found, the handler releases them one by one.
        for (int64_t k = base; k < top && plain; ++k) plain = st[k].type == SCRIPT_NUMBER;
        if (!plain || (op == 1 && st[cnt - 1].type != SCRIPT_NUMBER)) goto slow;
        // Both saved words and the result are read before the result is pushed: with no arguments,
        // base is the slot of the saved pc, and the push overwrites it.
        const uint32_t savedPc = st[fr - 1].value;
        const int32_t savedFrame = as_int(st[fr].value);
        const ScriptValue rv = st[cnt - 1];
        cnt = static_cast<int32_t>(base);
        if (op == 1) st[cnt++] = rv;
        fr = savedFrame;
        t->lastType = SCRIPT_NUMBER;
        // The outermost call has ended. The fields are written back as the handler would leave
        // them, with the pc past the operand.
        if (savedPc == 0) {
          t->pc = pc + 8;
          t->count = cnt;
          t->frame = fr;
          return -1;
        }
        pc = savedPc;
        NEXT();
      }

slow:
  // The handler's way: write back, run it, read back.
  t->pc = pc + 4;
  t->count = cnt;
  t->frame = fr;
  // The handlers are called through the same list that step_inner uses, so both ways of running
  // have one definition for each opcode.
  switch (op) {
#define CASE(n, fn, ops) \
  case n:                \
    r = fn(t);           \
    break;
    SCRIPT_OPCODES(CASE)
#undef CASE
    default:
      return 0;  // not an opcode: skipped, and the thread yields
  }
  // On a yield or an end the thread's own fields are already current, since the handler worked on
  // them.
  if (r != 1) return r;
  // A handler may have jumped, changed the frame or replaced the stack array by growing it, so
  // none of these locals can be trusted until read again.
  pc = t->pc;
  st = t->stack;
  cnt = t->count;
  cap = t->capacity;
  fr = t->frame;
  NEXT();

badpc:
  // Written back before the throw, so that the report names the bad pc and the thread's remaining
  // values can still be released.
  t->pc = pc;
  t->count = cnt;
  t->frame = fr;
  t->Fault("pc outside the module");
#undef NEXT
}

// For a fault inside a handler the pc shown is past the words already read, not at the start of
// the instruction.
void report_fault(CScriptThread* t, const ScriptFault& f) {
  dbg_printf("script: thread %d (%s) ended at pc %u: %s\n", t->id,
             t->function && t->function->name ? t->function->name : "?", t->pc, f.what);
}

}  // namespace

namespace {
// The runs that fuse, in the order they are tried (longest first): the
// opcode after the first load (8 load local, 6 push), the binary opcode, and
// the opcode that ends the run (0: none).
struct FusedRun {
  uint32_t second, binary, tail;
};
// Row k becomes fusion byte k + 1 and so label F(k + 1), which ties the row order to the cases in
// run_loop. The rows with a store come before the same rows without one; the other way round, the
// short form would match first and the store would not be fused.
constexpr FusedRun kFusedRuns[] = {
    {8, 38, 60},
    {8, 38, 61},
    {8, 41, 60},
    {8, 41, 61},
    {8, 44, 60},
    {8, 44, 61},
    {8, 47, 60},
    {8, 47, 61},
    {8, 50, 60},
    {8, 50, 61},
    {8, 53, 60},
    {8, 53, 61},
    {6, 38, 60},
    {6, 38, 61},
    {6, 41, 60},
    {6, 41, 61},
    {6, 44, 60},
    {6, 44, 61},
    {6, 47, 60},
    {6, 47, 61},
    {6, 50, 60},
    {6, 50, 61},
    {6, 53, 60},
    {6, 53, 61},
    {8, 15, 11},
    {8, 18, 11},
    {8, 20, 11},
    {8, 35, 11},
    {8, 36, 11},
    {8, 37, 11},
    {8, 15, 0},
    {8, 18, 0},
    {8, 20, 0},
    {8, 35, 0},
    {8, 36, 0},
    {8, 37, 0},
    {6, 15, 0},
    {6, 18, 0},
    {6, 20, 0},
    {6, 35, 0},
    {6, 36, 0},
    {6, 37, 0},
};
}  // namespace

// Gives one byte per 4-byte word of the image. Each aligned word after the header is tried,
// operands included: a mark matters just when the pc lands on it, and the words that follow then
// read as that very run.
std::vector<uint8_t> scr_build_fusion(const uint8_t* image, uint32_t size) {
  std::vector<uint8_t> out(size / 4 + 1, 0);
  auto at = [&](uint32_t off) {
    uint32_t w;
    memcpy(&w, image + off, 4);
    return w;
  };
  // The shortest run, an increment and a jump, takes 16 bytes, so nothing shorter can match at the
  // end of the image.
  for (uint32_t pc = SO_HEADER_SIZE; pc + 16 <= size; pc += 4) {
    // The words 29, 3, 59, 200 at offset 400 put 43 in entry 100.
    if (at(pc) == 29 && at(pc + 8) == 59) {
      out[pc >> 2] = kFusedIncJump;
      continue;
    }
    if (at(pc) != 8 || pc + 20 > size) continue;
    for (size_t k = 0; k < sizeof kFusedRuns / sizeof kFusedRuns[0]; ++k) {
      const FusedRun& r = kFusedRuns[k];
      if (at(pc + 8) != r.second || at(pc + 16) != r.binary) continue;
      // A tail opcode has an operand of its own, so the run needs 28 bytes. This length check is
      // what lets the fused cases read their operands without testing the pc.
      if (r.tail != 0 && (pc + 28 > size || at(pc + 20) != r.tail)) continue;
      out[pc >> 2] = static_cast<uint8_t>(k + 1);
      break;
    }
  }
  return out;
}

// The entries are placed by their order in the list, as the opcode number is not used here, so
// SCRIPT_OPCODES must stay gapless and sorted from 0.
const ScriptOpcode g_scriptOpcodes[SCRIPT_OPCODE_COUNT] = {
#define ENTRY(n, fn, ops) fn,
    SCRIPT_OPCODES(ENTRY)
#undef ENTRY
};

const uint8_t g_scriptOperandCount[SCRIPT_OPCODE_COUNT] = {
#define ENTRY(n, fn, ops) ops,
    SCRIPT_OPCODES(ENTRY)
#undef ENTRY
};

// stack is a plain alias of the array that m_stack owns, and m_alloc is that array's real length.
// Both must change together with m_stack, as they do in SetCapacity.
CScriptThread::CScriptThread() : stack(nullptr), capacity(SCRIPT_STACK_STEP) {
  m_stack.reset(new ScriptValue[SCRIPT_STACK_STEP]());
  stack = m_stack.get();
  m_alloc = SCRIPT_STACK_STEP;
}

// Strings still on the stack are released one by one; m_stack then frees the array itself, which
// knows nothing of them.
CScriptThread::~CScriptThread() {
  while (count > 0) {
    ScriptValue v = stack[--count];
    scr_value_release(v);
  }
}

// Does not return. Callers count on that and use the checked pointer or index right after it
// without another test.
void CScriptThread::Fault(const char* what) { throw ScriptFault{what}; }

uint32_t CScriptThread::Operand() {
  // A truncated instruction at the end of the module ends the thread instead of reading past the
  // image.
  if (pc > module->Size() - 4) Fault("operand past the end of the module");
  uint32_t w;
  memcpy(&w, module->Code() + pc, 4);
  pc += 4;
  return w;
}

// pending is a value on its way to the stack that nothing else holds. On overflow it is released
// before the throw, so its string isn't lost.
void CScriptThread::Grow(int32_t need, ScriptValue pending) {
  // The capacity grows by the smallest multiple of 32 that makes it larger
  // than what is needed.
  int64_t cap = capacity;
  while (cap <= need) cap += SCRIPT_STACK_STEP;
  // A need equal to the capacity already grows it: with capacity 32 and need 32 the loop gives 64.
  // Reaching the limit exactly is still allowed.
  if (cap > SCRIPT_STACK_LIMIT) {
    scr_value_release(pending);
    Fault("stack overflow");
  }
  SetCapacity(static_cast<int32_t>(cap));
}

void CScriptThread::SetCapacity(int32_t cap) {
  // A request below the count is raised to it, so live values are not cut off.
  if (cap < count) cap = count;
  // The array itself grows geometrically underneath, so a deep stack costs
  // linear time; the capacity the scripts and the state image see is cap.
  if (cap > m_alloc || cap < m_alloc / 4) {
    // With an array of 64 and a request for 96, 128 slots are allocated while the capacity becomes
    // 96, and a later request for 128 needs no new array. Shrinking below a quarter allocates
    // exactly what was asked: an array of 256 with a request for 32 becomes 32.
    int32_t alloc = cap;
    if (cap > m_alloc && m_alloc * 2 > alloc) alloc = m_alloc * 2;
    // Doubling may overshoot the stack limit although the request fits it; the array is then held
    // to the limit.
    if (alloc > static_cast<int32_t>(SCRIPT_STACK_LIMIT) && cap <= static_cast<int32_t>(SCRIPT_STACK_LIMIT))
      alloc = static_cast<int32_t>(SCRIPT_STACK_LIMIT);
    std::unique_ptr<ScriptValue[]> fresh(new ScriptValue[alloc]());
    // The values move as raw bytes, and their strings change hands with them. The old array is
    // freed without releasing anything.
    if (count > 0) memcpy(fresh.get(), stack, sizeof(ScriptValue) * size_t(count));
    m_stack = std::move(fresh);
    stack = m_stack.get();
    m_alloc = alloc;
  }
  capacity = cap;
}

void CScriptThread::Reserve(int32_t n) {
  if (n <= 0) return;
  // Grows even when the values would just fit, so at least one slot stays free afterwards.
  if (count + n >= capacity) Grow(count + n, ScriptValue{0, SCRIPT_NUMBER});
  for (int32_t i = 0; i < n; ++i) stack[count++] = ScriptValue{0, SCRIPT_NUMBER};
}

// Records what the thread waits for and puts the arguments on its own stack, where the state image
// saves them along with the rest. Nothing is tested yet; CheckWait does that. A hook of -1 means
// no wait and changes nothing. With argCount 3 and one argument given, the other two are pushed as
// 0.
void CScriptThread::SetWait(int32_t hook, int32_t argCount, const WaitArg* args, int32_t given) {
  if (hook == -1) return;
  waitHook = hook;
  waitArgCount = argCount;
  for (int32_t i = 0; i < argCount; ++i) {
    if (i < given && args[i].type == SCRIPT_STRING) PushText(args[i].text ? args[i].text : "");
    else PushInt(i < given ? static_cast<int32_t>(args[i].word) : 0);
  }
}

// Returns 1 while the thread is paused or still waiting and 0 when it may run. The arguments are
// popped for the hook; if it reports the wait as over they are gone for good, otherwise they go
// back for the next test.
int CScriptThread::CheckWait() {
  // A pause comes before the wait, so the hook isn't called and the arguments stay untouched until
  // the pause ends.
  if (flags & SCRIPT_THREAD_PAUSED) return 1;
  if (waitHook == -1) return 0;
  ScriptWaitHook hook = scr_get_wait_hook(waitHook);
  if (!hook) return 0;
  int32_t n = waitArgCount;
  // The clamp keeps n within the fixed arrays below, whatever count the thread carries.
  if (n < 0) n = 0;
  if (n > SCRIPT_MAX_WAIT_ARGS) n = SCRIPT_MAX_WAIT_ARGS;
  ScriptWaitCell cells[SCRIPT_MAX_WAIT_ARGS];
  uint32_t held[SCRIPT_MAX_WAIT_ARGS];
  // Popped from the top down, so cells[0] is the first argument that SetWait pushed.
  for (int32_t i = n - 1; i >= 0; --i) {
    ScriptValue v = PopValue();
    if (v.type == SCRIPT_STRING) {
      held[i] = v.value;
      cells[i] = ScriptWaitCell{0, scr_string_text(v.value).c_str()};
    } else {
      held[i] = 0;
      cells[i] = ScriptWaitCell{v.value, nullptr};
    }
  }
  if (hook(cells, n) == 0) {
    waitHook = -1;
    for (int32_t i = 0; i < n; ++i)
      if (held[i]) scr_string_release(held[i]);
    return 0;
  }
  // Pushed in the original order. Numbers come from the cells, so a word that the hook changed is
  // what it sees next time. A string's handle goes back on the stack and is therefore not
  // released.
  for (int32_t i = 0; i < n; ++i) {
    if (held[i]) PushString(held[i]);
    else PushInt(static_cast<int32_t>(cells[i].word));
  }
  return 1;
}

// Runs one instruction and does not look at the thread's wait or pause, which Run does test.
int CScriptThread::Step() {
  if (killed) return -1;
  if (!module) {
    dbg_printf("script: thread %d has no module\n", id);
    return -1;
  }
  try {
    return step_inner(this);
  } catch (const ScriptFault& f) {
    report_fault(this, f);
    return -1;
  }
}

int CScriptThread::Run() {
  if (killed) return -1;
  try {
    // Inside the try block because putting the wait arguments back can overflow the stack and
    // fault. A waiting or paused thread returns 0 before its module is looked at.
    if (CheckWait()) return 0;
    if (!module) {
      dbg_printf("script: thread %d has no module\n", id);
      return -1;
    }
    return run_loop(this);
  } catch (const ScriptFault& f) {
    report_fault(this, f);
    return -1;
  }
}
