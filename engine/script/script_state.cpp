/*
 * Turns the live script system into one flat byte image and back. Saving gathers the loaded
 * modules and the queued threads as records that share one value list and one string list, then
 * writes those lists out behind a fixed header. Loading takes two steps: Parse fills the same
 * lists from the bytes and checks them, then Restore shuts the script system down and rebuilds it
 * from the lists. Parse has to succeed before Restore runs, because Restore indexes the string
 * list directly.
 */
#include "engine/script/script_state.h"

#include <cstring>
#include <set>

#include "engine/core/error.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"

namespace {

constexpr char kTag[] = "VornC Save";

// memcpy lets the offset be unaligned. The bytes come out in the machine's own order, so the image
// is little-endian on a little-endian host.
void put32(std::vector<uint8_t>& out, size_t off, uint32_t v) { memcpy(out.data() + off, &v, 4); }
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Equal texts are not merged: adding the same name twice gives two entries with two indices.
uint32_t CScriptStateImage::AddString(const std::string& text) {
  m_strings.push_back(text);
  return static_cast<uint32_t>(m_strings.size() - 1);
}

// A string adds to both lists, yet it takes just one value entry. The values of one module or
// thread therefore stay side by side, and firstValue with a count finds them.
uint32_t CScriptStateImage::AddValue(const ScriptValue& v) {
  if (v.type == SCRIPT_STRING) {
    uint32_t s = AddString(scr_string_text(v.value));
    m_values.push_back(ScriptValue{s, SCRIPT_IMAGE_STRING});
  } else {
    m_values.push_back(ScriptValue{v.value, SCRIPT_NUMBER});
  }
  return static_cast<uint32_t>(m_values.size() - 1);
}

const char* CScriptStateImage::GetString(uint32_t index) const {
  return index < m_strings.size() ? m_strings[index].c_str() : nullptr;
}

// An image string is turned into a new string object that the caller must release or store. A bad
// index leaves out untouched.
bool CScriptStateImage::GetValue(uint32_t index, ScriptValue* out) const {
  if (index >= m_values.size()) return false;
  const ScriptValue& v = m_values[index];
  if (v.type == SCRIPT_IMAGE_STRING) {
    const char* s = GetString(v.value);
    *out = ScriptValue{scr_string_new(s ? s : ""), SCRIPT_STRING};
  } else {
    *out = ScriptValue{v.value, SCRIPT_NUMBER};
  }
  return true;
}

// Appends to the lists without clearing them, so it needs a fresh object, as scr_save_state gives
// it. Gathering comes first because the offsets depend on the final list sizes.
std::vector<uint8_t> CScriptStateImage::Build() {
  memcpy(m_globals, g_scriptGlobals, sizeof m_globals);
  for (int32_t s = 0; s < SCRIPT_MODULE_SLOTS; ++s) {
    CScriptModule* m = g_scriptModules[s];
    if (!m) continue;
    // firstValue is read before the variables are added: if the first module has 3 variables, its
    // run starts at 0 and the next record's run at 3.
    ModuleRecord r{AddString(m->Name()), s, m->VarCount(), static_cast<uint32_t>(m_values.size())};
    m_modules.push_back(r);
    for (int32_t k = 0; k < m->VarCount(); ++k) AddValue(m->Vars()[k]);
  }
  for (CScriptThread* t : g_scriptRunList) {
    const ScriptFunction* f = t->function;
    ThreadRecord r{};
    r.name = AddString(f && f->name ? f->name : "");
    r.id = t->id;
    r.codeOffset = f ? f->codeOffset : 0;
    // The pc is kept as a distance from the function's start: start 400 and pc 436 store 36, which
    // Restore adds back.
    r.pcDelta = t->pc - r.codeOffset;
    r.frame = t->frame;
    r.count = t->count;
    r.flags = t->flags;
    r.firstValue = static_cast<uint32_t>(m_values.size());
    r.capacity = t->capacity;
    r.owner = t->owner;
    r.waitHook = t->waitHook;
    r.waitArgCount = t->waitArgCount;
    r.lastType = t->lastType;
    m_threads.push_back(r);
    for (int32_t k = 0; k < t->count; ++k) AddValue(t->stack[k]);
  }

  // The blocks follow one another. With 2 modules, 1 thread, 5 values and 3 strings the offsets
  // are 320, 352, 404 and 444, and the text begins at 456.
  const size_t moduleOff = SCRIPT_STATE_HEADER;
  const size_t threadOff = moduleOff + SCRIPT_STATE_MODULE_RECORD * m_modules.size();
  const size_t valueOff = threadOff + SCRIPT_STATE_THREAD_RECORD * m_threads.size();
  const size_t stringTableOff = valueOff + SCRIPT_STATE_VALUE_RECORD * m_values.size();
  size_t dataOff = stringTableOff + 4 * m_strings.size();
  size_t total = dataOff;
  for (const std::string& s : m_strings) total += s.size() + 1;

  // The zero fill supplies the byte that ends each string and the header bytes that nothing below
  // writes.
  std::vector<uint8_t> out(total, 0);
  memcpy(out.data(), kTag, sizeof kTag);
  put32(out, 16, SCRIPT_STATE_VERSION);
  memcpy(out.data() + 32, m_globals, sizeof m_globals);
  put32(out, 288, static_cast<uint32_t>(m_modules.size()));
  put32(out, 292, static_cast<uint32_t>(moduleOff));
  put32(out, 296, static_cast<uint32_t>(m_threads.size()));
  put32(out, 300, static_cast<uint32_t>(threadOff));
  put32(out, 304, static_cast<uint32_t>(m_values.size()));
  put32(out, 308, static_cast<uint32_t>(valueOff));
  put32(out, 312, static_cast<uint32_t>(m_strings.size()));
  put32(out, 316, static_cast<uint32_t>(stringTableOff));
  for (size_t i = 0; i < m_modules.size(); ++i) {
    size_t o = moduleOff + SCRIPT_STATE_MODULE_RECORD * i;
    const ModuleRecord& r = m_modules[i];
    put32(out, o, r.name);
    put32(out, o + 4, static_cast<uint32_t>(r.slot));
    put32(out, o + 8, static_cast<uint32_t>(r.varCount));
    put32(out, o + 12, r.firstValue);
  }
  for (size_t i = 0; i < m_threads.size(); ++i) {
    size_t o = threadOff + SCRIPT_STATE_THREAD_RECORD * i;
    const ThreadRecord& r = m_threads[i];
    // These 13 words make up the 52-byte record, and Parse reads them back by position, so both
    // lists must keep the same order.
    const uint32_t words[13] = {r.name,
                                static_cast<uint32_t>(r.id),
                                r.codeOffset,
                                r.pcDelta,
                                static_cast<uint32_t>(r.frame),
                                static_cast<uint32_t>(r.count),
                                r.flags,
                                r.firstValue,
                                static_cast<uint32_t>(r.capacity),
                                static_cast<uint32_t>(r.owner),
                                static_cast<uint32_t>(r.waitHook),
                                static_cast<uint32_t>(r.waitArgCount),
                                r.lastType};
    for (int w = 0; w < 13; ++w) put32(out, o + 4 * size_t(w), words[w]);
  }
  for (size_t i = 0; i < m_values.size(); ++i) {
    put32(out, valueOff + 8 * i, m_values[i].value);
    put32(out, valueOff + 8 * i + 4, m_values[i].type);
  }
  // dataOff now serves as a cursor: "ab" at 456 puts the next string at 459, one byte being left
  // for the terminator.
  for (size_t i = 0; i < m_strings.size(); ++i) {
    put32(out, stringTableOff + 4 * i, static_cast<uint32_t>(dataOff));
    memcpy(out.data() + dataOff, m_strings[i].data(), m_strings[i].size());
    dataOff += m_strings[i].size() + 1;
  }
  return out;
}

bool CScriptStateImage::Parse(const uint8_t* img, size_t size) {
  auto refuse = [](const char* why) {
    dbg_printf("script: state image refused: %s\n", why);
    return false;
  };
  if (!img || size < SCRIPT_STATE_HEADER) return refuse("shorter than its header");
  const uint32_t moduleCount = get32(img + 288), moduleOff = get32(img + 292);
  const uint32_t threadCount = get32(img + 296), threadOff = get32(img + 300);
  const uint32_t valueCount = get32(img + 304), valueOff = get32(img + 308);
  const uint32_t stringCount = get32(img + 312), stringOff = get32(img + 316);
  // The sum is done in 64 bits. In 32 bits, offset 0xFFFFFFF0 with two 16-byte records would wrap
  // to 0x10 and seem to fit.
  auto fits = [size](uint32_t off, uint32_t count, uint32_t rec) {
    return uint64_t(off) + uint64_t(count) * rec <= size;
  };
  if (!fits(moduleOff, moduleCount, SCRIPT_STATE_MODULE_RECORD)) return refuse("module records");
  if (!fits(threadOff, threadCount, SCRIPT_STATE_THREAD_RECORD)) return refuse("thread records");
  if (!fits(valueOff, valueCount, SCRIPT_STATE_VALUE_RECORD)) return refuse("value records");
  if (!fits(stringOff, stringCount, 4)) return refuse("string table");

  memcpy(m_globals, img + 32, sizeof m_globals);
  m_strings.clear();
  m_strings.reserve(stringCount);
  for (uint32_t i = 0; i < stringCount; ++i) {
    uint32_t off = get32(img + stringOff + 4 * size_t(i));
    if (off >= size) return refuse("string outside the image");
    // The search is limited to the bytes left in the image, so a text that lacks its zero byte is
    // refused instead of being read past the end.
    const void* end = memchr(img + off, 0, size - off);
    if (!end) return refuse("string without an end");
    m_strings.emplace_back(reinterpret_cast<const char*>(img + off),
                           static_cast<const uint8_t*>(end) - (img + off));
  }
  m_values.clear();
  m_values.reserve(valueCount);
  for (uint32_t i = 0; i < valueCount; ++i) {
    const uint8_t* p = img + valueOff + 8 * size_t(i);
    ScriptValue v{get32(p), get32(p + 4)};
    // Checking the index here means that GetValue finds a text for each string value Restore asks
    // for.
    if (v.type == SCRIPT_IMAGE_STRING) {
      if (v.value >= stringCount) return refuse("string index out of range");
    } else if (v.type != SCRIPT_NUMBER) {
      return refuse("unknown value type");
    }
    m_values.push_back(v);
  }
  auto values_fit = [valueCount](uint32_t first, int32_t count) {
    return count >= 0 && uint64_t(first) + uint64_t(count) <= valueCount;
  };
  // Two records for one slot or one thread id would collide when rebuilt, so a repeat refuses the
  // image.
  std::set<int32_t> slots, ids;
  m_modules.clear();
  for (uint32_t i = 0; i < moduleCount; ++i) {
    const uint8_t* p = img + moduleOff + SCRIPT_STATE_MODULE_RECORD * size_t(i);
    ModuleRecord r{get32(p), static_cast<int32_t>(get32(p + 4)), static_cast<int32_t>(get32(p + 8)), get32(p + 12)};
    if (r.name >= stringCount) return refuse("module name index out of range");
    if (r.slot < 0 || r.slot >= SCRIPT_MODULE_SLOTS || !slots.insert(r.slot).second)
      return refuse("module slot out of range or repeated");
    if (!values_fit(r.firstValue, r.varCount)) return refuse("module variables out of range");
    m_modules.push_back(r);
  }
  m_threads.clear();
  for (uint32_t i = 0; i < threadCount; ++i) {
    const uint8_t* p = img + threadOff + SCRIPT_STATE_THREAD_RECORD * size_t(i);
    uint32_t w[13];
    for (int k = 0; k < 13; ++k) w[k] = get32(p + 4 * k);
    ThreadRecord r{w[0],
                   static_cast<int32_t>(w[1]),
                   w[2],
                   w[3],
                   static_cast<int32_t>(w[4]),
                   static_cast<int32_t>(w[5]),
                   w[6],
                   w[7],
                   static_cast<int32_t>(w[8]),
                   static_cast<int32_t>(w[9]),
                   static_cast<int32_t>(w[10]),
                   static_cast<int32_t>(w[11]),
                   w[12]};
    if (r.name >= stringCount) return refuse("function name index out of range");
    if (r.id < 1 || r.id >= (1 << 20) || !ids.insert(r.id).second) return refuse("thread id out of range or repeated");
    if (!values_fit(r.firstValue, r.count)) return refuse("stack values out of range");
    // Restore writes the saved values without a growth check and relies on the capacity being no
    // smaller than the count.
    if (r.capacity < r.count || r.capacity < 1 || r.capacity > static_cast<int32_t>(SCRIPT_STACK_LIMIT))
      return refuse("stack capacity out of range");
    // The wait arguments are the top values of the saved stack, so there cannot be more of them
    // than values.
    if (r.waitArgCount < 0 || r.waitArgCount > SCRIPT_MAX_WAIT_ARGS || r.waitArgCount > r.count)
      return refuse("wait argument count out of range");
    m_threads.push_back(r);
  }
  return true;
}

// Modules come before threads because a thread is started by its function's name. Records that
// can't be rebuilt are skipped and the rest go on.
void CScriptStateImage::Restore() {
  scr_shutdown();
  scr_init();
  for (const ModuleRecord& r : m_modules) {
    if (scr_load_module_at(m_strings[r.name].c_str(), r.slot) < 0) continue;
    CScriptModule* m = g_scriptModules[r.slot];
    // The smaller count wins: 5 saved variables for a module that now has 3 fill those 3, and in
    // the opposite case the last 2 keep their loaded values.
    for (int32_t k = 0; k < r.varCount && k < m->VarCount(); ++k) {
      ScriptValue v;
      if (!GetValue(r.firstValue + uint32_t(k), &v)) break;
      scr_value_release(m->Vars()[k]);
      m->Vars()[k] = v;
    }
  }
  for (const ThreadRecord& r : m_threads) {
    CScriptThread* t = scr_call_by_name_at(r.id, r.owner, m_strings[r.name].c_str());
    if (!t) continue;
    if (t->function->codeOffset != r.codeOffset) {
      scr_kill_thread(r.id);  // its function moved: the saved pc means nothing now
      continue;
    }
    // Whatever the start call put on the stack goes first, so that the saved values land in their
    // old slots and the saved frame index still fits them.
    while (t->count > 0) {
      ScriptValue v = t->PopValue();
      scr_value_release(v);
    }
    t->pc = t->function->codeOffset + r.pcDelta;
    t->frame = r.frame;
    t->flags = r.flags;
    t->waitHook = r.waitHook;
    t->waitArgCount = r.waitArgCount;
    // Done while the stack is empty, since SetCapacity raises a capacity that is below the count.
    if (r.capacity != t->capacity) t->SetCapacity(r.capacity);
    for (int32_t k = 0; k < r.count; ++k) {
      ScriptValue v;
      GetValue(r.firstValue + uint32_t(k), &v);
      t->stack[t->count++] = v;
    }
    // Set after the stack has been drained and refilled, so it ends as the saved word whatever
    // those steps left in it.
    t->lastType = r.lastType;
  }
  // Copied last, so the saved globals replace anything that starting the system, its modules and
  // its threads wrote there.
  memcpy(g_scriptGlobals, m_globals, sizeof m_globals);
}

void scr_save_state(const ScriptStateWriter& writer) {
  CScriptStateImage image;
  std::vector<uint8_t> bytes = image.Build();
  if (writer) writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool scr_load_state(const uint8_t* image, size_t size) {
  // Restore begins by shutting the script system down, which must not happen beneath a thread that
  // is still executing.
  if (g_scriptCurrentThread) {
    dbg_printf("script: loading a state image from inside a script is refused\n");
    return false;
  }
  CScriptStateImage state;
  if (!state.Parse(image, size)) return false;
  state.Restore();
  return true;
}
