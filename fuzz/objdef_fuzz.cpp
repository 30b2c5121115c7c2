// Object definitions: the input is "setting\things.obd", read by objdef_load
// over a small shape table (a default shape, HERO\RUN00..RUN03, HERO\STAND)
// and a sound list of A and B, as the stage start-up has them; then every
// record is looked up and each animation's frames walked, ring or chain.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/memory/memory.h"
#include "engine/objdef/objdef.h"
#include "engine/platform/fs.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "fuzz/support/fuzz_env.h"
#include "tools/shpmake/shpmake.h"

namespace {

// Bytes of one encoded shape, made once in LLVMFuzzerInitialize and written under all six shape
// names for every input, so no input may change them.
std::vector<uint8_t> g_shp;
// Volatile, so the final store counts as an effect and the compiler cannot drop the reads that
// feed the sum.
volatile uint32_t g_sink;

void ignore_fatal(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  shpmake::Picture p;
  p.width = 3;
  p.height = 2;
  // Row by row for 3 x 2. The first and fifth pixels equal the 0xF81F also handed to write_shp, so
  // each row has one.
  p.pixels = {0xF81F, 0xFFFF, 0x07E0, 0x001F, 0xF81F, 0x8410};
  g_shp = shpmake::write_shp(p, 0xF81F, 1, 1);
  if (!dlist_init(DL_FORMAT_565, 1 << 16)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  fuzz::put_file("setting\\things.obd", data, size);
  const char* shapes[] = {"SHAPE\\Default01.SHP", "SHAPE\\Hero\\Run00.SHP", "SHAPE\\Hero\\Run01.SHP",
                          "SHAPE\\Hero\\Run02.SHP", "SHAPE\\Hero\\Run03.SHP", "SHAPE\\Hero\\Stand.SHP"};
  for (const char* s : shapes) fuzz::put_file(s, g_shp.data(), g_shp.size());
  fuzz::put_file("SOUND\\A.WAV", "x");
  fuzz::put_file("SOUND\\B.WAV", "x");

  set_fatal_hook(ignore_fatal);
  fuzz::pools_begin(1 << 20, 1 << 16);
  // The shape table and the sound list are filled and sorted before objdef_load, because the
  // definitions name shapes and sounds.
  shape_init("SHAPE\\", 64);
  shape_add_directory("SHAPE\\");
  shape_sort_table();
  shape_load_default(1, "Default01.SHP");
  snd_scan_dir("SOUND\\");
  snd_sort_list();

  objdef_init();
  objdef_load("setting\\things.obd");
  uint32_t sum = static_cast<uint32_t>(objdef_count());
  const char* names[] = {"walk", "WALK", "stand", "once", "", "no such sprite"};
  for (int32_t seq = -1; seq <= 64; ++seq) {
    ObjectDef* d = objdef_find(seq);
    if (!d) continue;
    sum += static_cast<uint32_t>(d->spaceX ^ d->spaceY ^ d->spaceZ) + d->flags + static_cast<uint32_t>(d->life);
    int32_t sprites = 0;
    // The counts bound the walk at 64 sprites a record and 256 frames a sprite, however long the
    // input makes the lists.
    for (ObjSprite* s = d->sprites; s && sprites < 64; s = s->next, ++sprites) {
      sum += s->name ? static_cast<uint32_t>(std::string(s->name).size()) : 0;
      int32_t frames = 0;
      for (ObjFrame* f = s->frames; f && frames < 256; f = f->next, ++frames) {
        sum += static_cast<uint32_t>(f->duration + f->sound + f->number) + f->ordinal +
               static_cast<uint32_t>(objdef_block_size(f->blockCode));
        if (f->shape) sum += static_cast<uint32_t>(shape_width(f->shape));
        if (f->scriptFunction) sum += static_cast<uint32_t>(std::string(f->scriptFunction).size());
        // A ring ends here, when the next frame is the first one again; a chain ends on the null
        // test in the loop header.
        if (f->next == s->frames) break;
      }
      if (s->name) objdef_sprite_id(d, s->name);
    }
    for (const char* n : names) objdef_sprite_id(d, n);
  }
  objdef_value("0x10");
  objdef_value("%NOSUCH");
  g_sink = sum;

  // Torn down in reverse: the definitions, whose frames point at shapes, go before the sounds and
  // shapes, and the pools go after all three.
  objdef_free();
  snd_free_list();
  shape_shutdown();
  fuzz::pools_end();
  os_find_close();
  set_fatal_hook(nullptr);
  return 0;
}
