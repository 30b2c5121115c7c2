/*
 * Builds a list of sound files, sorts it and plays its entries through a small cache of loaded
 * buffers. Names become upper-cased keys, snd_find looks them up, and snd_cache_get picks or loads
 * a slot, which plays at the volume scaled by g_master. Queued sounds wait by list number until
 * snd_flush_queue weighs them against the listener's position. A scan must be followed by
 * snd_sort_list, because the binary search relies on the sorted order.
 */
#include "engine/sound/sound_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <vector>

#include "engine/core/basewnd.h"
#include "engine/files/file_util.h"
#include "engine/files/pak.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"
#include "engine/sound/dsound.h"

namespace {
constexpr int kMaxSubdirs = 16;
const char kSoundDir[] = "SOUND\\";

std::vector<CSoundFile*> g_list;
std::string g_scanDir;
// Least recently used at the front.
std::list<CSoundSlot*> g_cache;
QueuedSound g_queue[kSoundQueueMax];
int g_queueCount = 0;
int32_t g_listenerX = 0, g_listenerY = 0, g_listenerZ = 0;
int32_t g_range = 0;
int g_master = 0;

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The byte order of strcmp: unsigned bytes.
int compare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (r) return r;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Searches from end to end, since the list is not in order while a scan is adding to it.
bool snd_list_contains(const std::string& upperName) {
  for (const CSoundFile* f : g_list) {
    if (f->name == upperName) return true;
  }
  return false;
}

void snd_list_add(const std::string& name) {
  std::string key = upper(name);
  if (snd_list_contains(key)) return;
  auto* f = new CSoundFile;
  f->name = key;
  // Only a provisional number; snd_sort_list assigns the lasting one.
  f->sequence = static_cast<int32_t>(g_list.size());
  g_list.push_back(f);
}

std::string with_backslash(const std::string& dir) {
  // An empty name and a bare drive such as "C:" stay as they are, because a backslash would turn
  // them into a root directory.
  if (dir.empty() || dir.back() == ':' || dir.back() == '\\') return dir;
  return dir + "\\";
}

void snd_scan_files(const std::string& directory) {
  const std::string path = with_backslash(directory);
  const std::string pattern = path + "*";
  char name[kOsMaxPath];
  for (int32_t more = os_find_first(pattern.c_str(), OS_FIND_NO_DIRECTORIES, name); more;
       more = os_find_next(name)) {
    snd_list_add(path + name);
  }
  os_find_close();
  // The directory search is one state for everyone: it ends before the
  // subdirectories are scanned.
  std::vector<std::string> subdirs;
  // At most 16 subdirectories are followed per directory. The two dot entries are skipped, as
  // following them would recurse without end.
  for (int32_t more = os_find_first(pattern.c_str(), OS_ATTR_DIRECTORY, name);
       more && subdirs.size() < kMaxSubdirs; more = os_find_next(name)) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    subdirs.push_back(name);
  }
  os_find_close();
  for (const std::string& sub : subdirs) snd_scan_files(path + sub);
}

void snd_scan_archives(const std::string& directory) {
  const std::string pattern = with_backslash(directory) + "*";
  char name[kPakNameSize + 1] = {};
  for (int32_t more = pak_find_first(pattern.c_str(), OS_FIND_NO_DIRECTORIES, name); more;
       more = pak_find_next(name)) {
    snd_list_add(name);
  }
}

void cache_clear() {
  for (CSoundSlot* s : g_cache) delete s;
  g_cache.clear();
}

// The product is taken in 64 bits so that it cannot overflow. Master 128 and volume 200 give 25600
// / 255 = 100.
int scaled_by_master(int volume) {
  int64_t v = static_cast<int64_t>(g_master) * volume / 255;
  return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void play_entry(CSoundFile* entry, int volume) {
  if (CSoundSlot* slot = snd_cache_get(entry)) slot->Play(scaled_by_master(volume));
}
}  // namespace

// ---------------------------------------------------------------- slots

CSoundSlot::~CSoundSlot() { ds_release_buffer(m_buffer); }

// Returns at once when the slot already holds this entry, so a reused slot does not read the file
// again. The entry is noted before the read: after a failed load it stays set with no buffer, and
// Play does nothing. The image can be freed at the end because ds_create_buffer copies the
// samples.
void CSoundSlot::Load(CSoundFile* entry) {
  if (entry == m_entry) return;
  m_entry = entry;
  void* image = nullptr;
  int32_t size = entry ? file_load(entry->name.c_str(), &image) : 0;
  ds_release_buffer(m_buffer);
  m_buffer = nullptr;
  if (size > 0 && image) m_buffer = ds_create_buffer(image, static_cast<size_t>(size));
  mem_free(image);
}

void CSoundSlot::Play(int volume) {
  if (m_buffer) ds_play_buffer(m_buffer, volume);
}

bool CSoundSlot::IsIdle() const { return ds_is_idle(m_buffer) != 0; }

// ---------------------------------------------------------------- the list

void snd_init() {
  // The device goes on the game window (our device layer does not use it).
  int started = ds_init(g_hWnd);
  g_range = kSoundHearingRange;
  // Without a device nothing is scanned and the master volume is not raised.
  if (started) {
    snd_scan_dir(kSoundDir);
    snd_sort_list();
    g_master = 255;
  }
}

void snd_shutdown() {
  // The cached buffers are released before the device that made them.
  snd_free_list();
  ds_shutdown();
}

// Adds to the list without emptying it. The directory should end in a backslash, because
// snd_make_key joins it to the name directly. Disk files are added first, so an archive entry with
// the same name is dropped as a duplicate.
void snd_scan_dir(const char* directory) {
  g_scanDir = directory ? directory : "";
  snd_scan_files(g_scanDir);
  snd_scan_archives(g_scanDir);
}

void snd_sort_list() {
  std::sort(g_list.begin(), g_list.end(),
            [](const CSoundFile* a, const CSoundFile* b) { return compare(a->name, b->name) < 0; });
  // A number taken before the sort may now stand for another sound.
  for (size_t i = 0; i < g_list.size(); ++i) g_list[i]->sequence = static_cast<int32_t>(i);
}

void snd_free_list() {
  // The cache goes with the list: its slots point at the entries.
  cache_clear();
  for (CSoundFile* f : g_list) delete f;
  g_list.clear();
}

// Builds the key in the form the list stores. With the directory "SOUND\", the name "\hero\step"
// loses its leading backslash, gains the extension and becomes "SOUND\HERO\STEP.WAV".
std::string snd_make_key(const char* name) {
  if (!name) name = "";
  const char* rest = name[0] == '\\' ? name + 1 : name;
  std::string key = g_scanDir + rest;
  if (!path_find_extension(name)) key += ".WAV";
  return upper(key);
}

// Binary search: the list must be sorted and the key upper-cased. In an empty list high starts at
// -1, so the loop is skipped and the result is null.
CSoundFile* snd_find(const std::string& key) {
  int32_t low = 0, high = static_cast<int32_t>(g_list.size()) - 1;
  while (low <= high) {
    int32_t mid = low + (high - low) / 2;
    int c = compare(key, g_list[mid]->name);
    if (c == 0) return g_list[mid];
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

int32_t snd_index_of(const char* name) {
  CSoundFile* f = snd_find(snd_make_key(name));
  return f ? f->sequence : -1;
}

// Reuses a slot only when it holds this entry and is idle, so a sound that is still playing gets a
// second slot and the two overlap. Otherwise a new slot is made until there are 12, and after that
// the least recently used one is taken over. The chosen slot goes to the back, which keeps the
// list in order of use.
CSoundSlot* snd_cache_get(CSoundFile* entry) {
  for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
    CSoundSlot* s = *it;
    if (s->Entry() == entry && s->IsIdle()) {
      g_cache.splice(g_cache.end(), g_cache, it);
      return s;
    }
  }
  CSoundSlot* s;
  if (static_cast<int>(g_cache.size()) < kSoundCacheSlots) {
    s = new CSoundSlot;
    g_cache.push_back(s);
  } else {
    s = g_cache.front();  // cut off even when it still plays
    g_cache.splice(g_cache.end(), g_cache, g_cache.begin());
  }
  s->Load(entry);
  return s;
}

void snd_play(const char* name, int volume) {
  if (CSoundFile* f = snd_find(snd_make_key(name))) play_entry(f, volume);
}

void snd_play_index(int32_t sequence, int volume) {
  // The cast turns a negative number into a huge one, so a single comparison refuses both ends of
  // the range.
  if (g_list.empty() || static_cast<uint32_t>(sequence) >= g_list.size()) return;
  play_entry(g_list[static_cast<uint32_t>(sequence)], volume);
}

// Applies from the next play on; buffers already sounding keep their volume.
void snd_set_volume(int volume) { g_master = volume; }

// ---------------------------------------------------------------- the queue

namespace {
// A sound that arrives when the queue is full is dropped. Positions and the list number must fit
// 16 bits and the volume 0 to 255, because higher bits are cut off: a volume of 256 is stored as
// 0.
void queue_push(int32_t x, int32_t y, int32_t z, int32_t sequence, uint8_t kind, int volume) {
  if (g_queueCount >= kSoundQueueMax) return;
  QueuedSound& q = g_queue[g_queueCount++];
  q.x = static_cast<int16_t>(x);
  q.y = static_cast<int16_t>(y);
  q.z = static_cast<int16_t>(z);
  q.sound = static_cast<int16_t>(sequence);
  q.kind = kind;
  q.volume = static_cast<uint8_t>(volume & 0xFF);
}
}  // namespace

void snd_queue(int32_t sequence, int volume) { queue_push(0, 0, 0, sequence, SND_QUEUED_PLAIN, volume); }

void snd_queue_at(int32_t x, int32_t y, int32_t z, int32_t sequence, int volume) {
  queue_push(x, y, z, sequence, SND_QUEUED_AT, volume);
}

void snd_queue_by_name(const char* name, int volume) {
  int32_t i = snd_index_of(name);
  if (i >= 0) snd_queue(i, volume);
}

void snd_queue_at_by_name(int32_t x, int32_t y, int32_t z, const char* name, int volume) {
  int32_t i = snd_index_of(name);
  if (i >= 0) snd_queue_at(x, y, z, i, volume);
}

// Positional sounds fade in a straight line to nothing at g_range. At distance 1024 of 2048, q is
// 1024 * 255 / 2048 = 127, and volume 200 becomes (255 - 127) * 200 / 256 = 100. Results of 8 or
// less count as silence.
int snd_queued_volume(const QueuedSound& s) {
  if (s.kind != SND_QUEUED_AT) return s.volume;
  // In doubles: squared differences of 32-bit positions overflow integers.
  double dx = static_cast<double>(s.x) - g_listenerX;
  double dy = static_cast<double>(s.y) - g_listenerY;
  double dz = static_cast<double>(s.z) - g_listenerZ;
  double dist = std::floor(std::sqrt(dx * dx + dy * dy + dz * dz));
  // Also keeps a range of 0 away from the division below, since a distance is at least 0.
  if (dist >= static_cast<double>(g_range)) return 0;
  int64_t d = static_cast<int64_t>(dist);
  int64_t q = d * 255 / g_range;
  int64_t v = (255 - q) * s.volume / 256;
  return v <= 8 ? 0 : static_cast<int>(v);
}

// Plays in queue order and starts at most 8 sounds. Those that come out silent at the listener's
// position do not use up one of the 8.
void snd_flush_queue(int32_t x, int32_t y, int32_t z) {
  g_listenerX = x;
  g_listenerY = y;
  g_listenerZ = z;
  int started = 0;
  for (int i = 0; i < g_queueCount && started < kSoundFlushMax; ++i) {
    int v = snd_queued_volume(g_queue[i]);
    if (v > 0) {
      snd_play_index(g_queue[i].sound, v);
      ++started;
    }
  }
  // Whatever was not started is discarded, not carried over to the next flush.
  g_queueCount = 0;
}

int32_t snd_list_count() { return static_cast<int32_t>(g_list.size()); }
const CSoundFile* snd_list_entry(int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < g_list.size() ? g_list[i] : nullptr;
}
int snd_cache_count() { return static_cast<int>(g_cache.size()); }
int snd_queue_count() { return g_queueCount; }
int snd_master_volume() { return g_master; }
