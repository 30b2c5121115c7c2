// Sound effects: one sorted list of every file under the sound directory (on
// disk and in the mounted archives), played by name or by list number through
// a cache of at most 12 static buffers, and a frame queue of sounds flushed
// once per update, positional ones softer with distance. Main thread only.
#pragma once
#include <cstdint>
#include <string>

class AudioBuffer;

// One file of the list, owned by the list.
struct CSoundFile {
  int32_t sequence = 0;  // place in the sorted list
  std::string name;      // as found, upper-cased
};

// One buffer of the cache.
class CSoundSlot {
 public:
  ~CSoundSlot();
  void Load(CSoundFile* entry);
  void Play(int volume);
  bool IsIdle() const;
  CSoundFile* Entry() const { return m_entry; }
  AudioBuffer* Buffer() const { return m_buffer; }

 private:
  CSoundFile* m_entry = nullptr;
  AudioBuffer* m_buffer = nullptr;
};

constexpr int kSoundCacheSlots = 12;
constexpr int kSoundQueueMax = 32;
constexpr int kSoundFlushMax = 8;
constexpr int32_t kSoundHearingRange = 2048;

enum : uint8_t { SND_QUEUED_AT = 1, SND_QUEUED_PLAIN = 2 };

struct QueuedSound {
  int16_t x, y, z;
  int16_t sound;
  uint8_t kind;
  uint8_t volume;
};

void snd_init();
void snd_shutdown();
void snd_scan_dir(const char* directory);
void snd_sort_list();
void snd_free_list();
int32_t snd_index_of(const char* name);
void snd_play(const char* name, int volume);
void snd_play_index(int32_t sequence, int volume);
void snd_set_volume(int volume);
void snd_queue(int32_t sequence, int volume);
void snd_queue_at(int32_t x, int32_t y, int32_t z, int32_t sequence, int volume);
void snd_queue_by_name(const char* name, int volume);
void snd_queue_at_by_name(int32_t x, int32_t y, int32_t z, const char* name, int volume);
void snd_flush_queue(int32_t x, int32_t y, int32_t z);

// The steps inside, for the game's console and tests.
std::string snd_make_key(const char* name);
CSoundFile* snd_find(const std::string& key);
CSoundSlot* snd_cache_get(CSoundFile* entry);
int snd_queued_volume(const QueuedSound& sound);
int32_t snd_list_count();
const CSoundFile* snd_list_entry(int32_t sequence);
int snd_cache_count();
int snd_queue_count();
int snd_master_volume();
