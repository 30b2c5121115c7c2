/*
 * Loads compiled script modules, refuses malformed ones and keeps the accepted ones in a shared
 * table of slots. The file is read whole through the replaceable hooks, then LoadImage checks its
 * tables before it changes the module's contents, so later lookups can follow offsets without
 * checking them again. A search by function name walks the slots in ascending order. Unloading
 * empties the slot, kills the threads that use the module and only then gives the module up for
 * deletion.
 */
#include "engine/script/script_module.h"

#include <cstring>
#include <vector>

#include "engine/files/pak.h"
#include "engine/script/script_sched.h"

// A null entry is a free slot. A module is entered only after it has loaded completely, and the
// table owns it until scr_unload_module takes it out.
CScriptModule* g_scriptModules[SCRIPT_MODULE_SLOTS];

namespace {

// Modules come from plain files first, else from the mounted PAK archives.
constexpr ScriptFileHooks kDefaultHooks = {file_open, file_read, file_write, file_seek, file_close};

// Limits that no compiled module comes near; they keep a corrupt header from
// asking for gigabytes.
constexpr uint32_t kMaxModuleBytes = 64u << 20;
constexpr uint32_t kMaxModuleVars = 1u << 20;

// Copies the bytes because a file offset need not be aligned for a uint32_t. There is no bounds
// check here: the caller must know that off + 4 lies within the image.
uint32_t rd32(const std::vector<uint8_t>& img, uint32_t off) {
  uint32_t v;
  memcpy(&v, img.data() + off, 4);
  return v;
}

// A zero-terminated string starting at off, wholly inside the image.
bool string_fits(const std::vector<uint8_t>& img, uint32_t off) {
  // The offset is tested first, since img.size() - off would wrap round for an offset past the
  // end.
  return off < img.size() && memchr(img.data() + off, 0, img.size() - off) != nullptr;
}

}  // namespace

ScriptFileHooks g_scriptFileHooks = kDefaultHooks;

// In each of these setters a null hook puts that one default back, so the table never holds a null
// function.
void scr_set_open_hook(ScriptOpenHook hook) { g_scriptFileHooks.open = hook ? hook : kDefaultHooks.open; }
void scr_set_read_hook(ScriptReadHook hook) { g_scriptFileHooks.read = hook ? hook : kDefaultHooks.read; }
void scr_set_write_hook(ScriptWriteHook hook) { g_scriptFileHooks.write = hook ? hook : kDefaultHooks.write; }
void scr_set_seek_hook(ScriptSeekHook hook) { g_scriptFileHooks.seek = hook ? hook : kDefaultHooks.seek; }
void scr_set_close_hook(ScriptCloseHook hook) { g_scriptFileHooks.close = hook ? hook : kDefaultHooks.close; }
void scr_reset_file_hooks() { g_scriptFileHooks = kDefaultHooks; }

CScriptModule::~CScriptModule() {
  for (ScriptValue& v : m_vars) scr_value_release(v);
}

// The name is stored before the file is opened, so the messages of a failed load can show it.
bool CScriptModule::Load(const char* path) {
  m_name = path ? path : "";
  int32_t h = g_scriptFileHooks.open(m_name.c_str(), 0);
  if (h == -1) return false;
  // Seeking to the end gives the size; the old position is then restored so that reading begins
  // where the handle stood.
  int32_t here = g_scriptFileHooks.seek(h, 0, 1);
  int32_t size = g_scriptFileHooks.seek(h, 0, 2);
  g_scriptFileHooks.seek(h, here, 0);
  if (size < 0 || static_cast<uint32_t>(size) > kMaxModuleBytes) {
    dbg_printf("script: %s: cannot size the module file\n", m_name.c_str());
    g_scriptFileHooks.close(h);
    return false;
  }
  std::vector<uint8_t> image(static_cast<size_t>(size));
  int32_t got = 0;
  // A hook may deliver fewer bytes than asked for, so reading goes on until the size is reached;
  // zero or a negative result ends it, and the short total is refused below.
  while (got < size) {
    int32_t n = g_scriptFileHooks.read(h, image.data() + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  g_scriptFileHooks.close(h);
  if (got != size) {
    dbg_printf("script: %s: read %d of %d bytes\n", m_name.c_str(), got, size);
    return false;
  }
  return LoadImage(std::move(image));
}

// Everything is checked on the local image first; a refusal returns before any member but the name
// has been touched, so an earlier image stays usable.
bool CScriptModule::LoadImage(std::vector<uint8_t> image) {
  const char* name = m_name.c_str();
  auto refuse = [name](const char* why) {
    dbg_printf("script: %s: bad module: %s\n", name, why);
    return false;
  };
  const uint64_t size = image.size();
  if (size < SO_HEADER_SIZE) return refuse("shorter than its header");
  uint32_t funcTable = rd32(image, SO_FUNC_TABLE);
  int32_t funcCount = static_cast<int32_t>(rd32(image, SO_FUNC_COUNT));
  uint32_t stringTable = rd32(image, SO_STRING_TABLE);
  int32_t stringCount = static_cast<int32_t>(rd32(image, SO_STRING_COUNT));
  uint32_t maxVar = rd32(image, SO_MAX_VAR);
  // The sum is done in 64 bits so that a huge offset or count cannot wrap into range. For example,
  // a table at 64 with 3 records ends at 64 + 3 * 16 = 112, which the file must reach.
  if (funcCount < 0 || funcTable + uint64_t(funcCount) * SO_FUNC_RECORD_SIZE > size)
    return refuse("function table outside the file");
  if (stringCount < 0 || stringTable + uint64_t(stringCount) * 4 > size)
    return refuse("string table outside the file");
  if (maxVar >= kMaxModuleVars) return refuse("variable count out of range");

  std::vector<ScriptFunction> funcs(static_cast<size_t>(funcCount));
  for (int32_t i = 0; i < funcCount; ++i) {
    uint32_t rec = funcTable + uint32_t(i) * SO_FUNC_RECORD_SIZE;
    ScriptFunction& f = funcs[i];
    f.codeOffset = rd32(image, rec);
    f.argCount = static_cast<int32_t>(rd32(image, rec + 4));
    f.nameOffset = rd32(image, rec + 8);
    f.id = rd32(image, rec + 12);
    // Code may not start inside the header, and at least its first four bytes must exist.
    if (f.codeOffset < SO_HEADER_SIZE || uint64_t(f.codeOffset) + 4 > size)
      return refuse("function code outside the file");
    if (f.argCount < 0 || f.argCount > 0xFFFF) return refuse("function argument count out of range");
    if (!string_fits(image, f.nameOffset)) return refuse("function name outside the file");
  }
  for (int32_t i = 0; i < stringCount; ++i) {
    if (!string_fits(image, rd32(image, stringTable + uint32_t(i) * 4)))
      return refuse("string constant outside the file");
  }

  m_image = std::move(image);
  m_fusion = scr_build_fusion(m_image.data(), static_cast<uint32_t>(m_image.size()));
  // Names are bound only now, to the bytes m_image owns; they stay valid as long as that image
  // does.
  for (ScriptFunction& f : funcs) f.name = reinterpret_cast<const char*>(m_image.data() + f.nameOffset);
  m_functions = std::move(funcs);
  m_stringCount = stringCount;
  m_stringTable = stringTable;
  // Loading again into the same object releases the old variables before they are overwritten.
  for (ScriptValue& v : m_vars) scr_value_release(v);
  // The header gives the highest variable index, not a count: 9 makes 10 cells, each starting as
  // the number 0.
  m_vars.assign(size_t(maxVar) + 1, ScriptValue{0, SCRIPT_NUMBER});
  return true;
}

// With duplicate names the first record wins. The result points into m_functions, so it must not
// be kept past a reload or deletion of the module.
const ScriptFunction* CScriptModule::FindFunction(const char* name) const {
  if (!name) return nullptr;
  for (const ScriptFunction& f : m_functions)
    if (strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

const char* CScriptModule::GetString(int32_t index) const {
  if (index < 0 || index >= m_stringCount) return nullptr;
  uint32_t off = rd32(m_image, m_stringTable + uint32_t(index) * 4);
  return reinterpret_cast<const char*>(m_image.data() + off);
}

namespace {
// The caller must pass a free slot within range, as nothing is checked here.
int32_t load_into(const char* path, int32_t slot) {
  auto* m = new CScriptModule;
  if (!m->Load(path)) {
    delete m;
    return -1;
  }
  g_scriptModules[slot] = m;
  return slot;
}
}  // namespace

// Takes the lowest free slot. A failed load gives -1 at once, as does a full table.
int32_t scr_load_module(const char* path) {
  for (int32_t s = 0; s < SCRIPT_MODULE_SLOTS; ++s)
    if (!g_scriptModules[s]) return load_into(path, s);
  return -1;
}

// An occupied slot is refused, not replaced; unload it first.
int32_t scr_load_module_at(const char* path, int32_t slot) {
  if (slot < 0 || slot >= SCRIPT_MODULE_SLOTS || g_scriptModules[slot]) return -1;
  return load_into(path, slot);
}

void scr_unload_module(int32_t slot) {
  if (slot < 0 || slot >= SCRIPT_MODULE_SLOTS || !g_scriptModules[slot]) return;
  // Its code may be running further up the call chain: never from a script.
  if (g_scriptCurrentThread) {
    dbg_printf("script: unloading module %d from inside a script is refused\n", slot);
    return;
  }
  CScriptModule* m = g_scriptModules[slot];
  // The slot is cleared first so that no lookup finds the module any more. Its threads go next,
  // because they hold pointers into it, and the module last.
  g_scriptModules[slot] = nullptr;
  scr_kill_module_threads(slot, m);
  scr_retire_module(m);
}

void scr_unload_all() {
  for (int32_t s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
}

// On a miss slotOut is left untouched, so only a non-null result makes it meaningful.
const ScriptFunction* scr_find_function(const char* name, int32_t* slotOut) {
  for (int32_t s = 0; s < SCRIPT_MODULE_SLOTS; ++s) {
    if (!g_scriptModules[s]) continue;
    if (const ScriptFunction* f = g_scriptModules[s]->FindFunction(name)) {
      if (slotOut) *slotOut = s;
      return f;
    }
  }
  return nullptr;
}
