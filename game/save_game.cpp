#include "game/save_game.h"

#include <cstring>
#include <vector>

#include "engine/core/error.h"
#include "engine/display/display.h"
#include "engine/draw/dlist.h"
#include "engine/platform/fs.h"
#include "engine/platform/fs_replace.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "engine/util/image_scale.h"
#include "game/accessors.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/roles.h"
#include "game/save_file.h"
#include "game/services.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"

void CloseSaveSlotGaps(int32_t s[3]) {
  if (s[0] == -1) {
    if (s[1] != -1) {
      s[0] = s[1];
      s[1] = -1;
    } else {
      s[0] = s[2];
      s[2] = -1;
    }
  }
  if (s[1] == -1) {
    s[1] = s[2];
    s[2] = -1;
  }
}

void BuildSaveHeader(SaveHeader* h) {
  memset(h, 0, sizeof *h);
  memcpy(h->magic, "SVSAVE", 6);
  h->version = kSaveVersion;
  h->party[0] = h->party[1] = h->party[2] = -1;
  if (CPlayerData* party = GetParty()) {
    h->gold = party->GetGold();
    for (int i = 0; i < 3; ++i) h->party[i] = party->GetPartyMember(i);
    if (CCharacter* leader = party->GetCharacter(party->GetLeader())) h->leaderLevel = leader->m_level;
  }
  CloseSaveSlotGaps(h->party);
  if (CWorld* world = GetWorld()) {
    h->playSeconds = world->m_clockSeconds;
    h->playUpdates = world->m_clockUpdates;
  }
  if (CStage* stage = GetCurrentMap()) {
    const size_t n = strnlen(stage->m_name, kSaveStageNameSize - 1);
    memcpy(h->stageName, stage->m_name, n);
  }
}

void RenderSaveThumbnail(uint16_t* pixels) {
  std::vector<uint16_t> screen(640 * 480, 0);
  dlist_reset();
  // A load has just dropped the local shape pool and asked to skip the next
  // render, since queued commands could point into it; the queue is empty
  // now, so an empty render takes the skip and the map below is drawn.
  screen_render_into(screen.data(), 1280);
  if (CStage* stage = GetCurrentMap()) {
    // A menu over the map hides its background; the picture shows the map.
    const uint8_t hidden = stage->m_backgroundHidden;
    stage->m_backgroundHidden = 0;
    screen_push_clip();
    stage->PushViewClip();
    stage->Draw();
    screen_pop_clip();
    stage->m_backgroundHidden = hidden;
  }
  if (CSpriteList* list = GetSpriteList()) list->DrawAll();
  screen_render_into(screen.data(), 1280);
  if (display_pixel_format() == 2)
    for (uint16_t& p : screen) p = ThumbPixel555To565(p);
  image_scale16(screen.data(), 640, 480, pixels, kSaveThumbWidth, kSaveThumbHeight);
}

bool BuildSaveBytes(std::vector<uint8_t>* out, const uint16_t* thumbnail) {
  out->clear();
  CSaveFile file;
  file.CreateInMemory(out);
  SaveHeader header;
  BuildSaveHeader(&header);
  {
    SaveSerializer s(file, SaveSerializer::kSaving);
    SerializeSaveHeader(s, header);
  }
  for (int32_t i = 0; i < kSaveThumbWidth * kSaveThumbHeight; ++i) {
    const uint8_t le[2] = {static_cast<uint8_t>(thumbnail[i]), static_cast<uint8_t>(thumbnail[i] >> 8)};
    file.Write(le, 2);
  }
  bool ok = true;
  CWorld* world = GetWorld();
  CPlayerData* party = GetParty();
  CRoleTable* roles = GetRoleTable();
  ok = ok && world && world->Save(file);
  ok = ok && party && party->Save(file);
  ok = ok && roles && roles->Save(file);
  ok = ok && SaveScriptState(&file);
  return file.Finish() && ok;
}

bool SaveGame(int32_t slot) {
  char path[kSavePathSize];
  if (!GetSaveFileName(path, slot)) return false;
  std::vector<uint16_t> thumbnail(kSaveThumbWidth * kSaveThumbHeight, 0);
  RenderSaveThumbnail(thumbnail.data());
  std::vector<uint8_t> bytes;
  if (!BuildSaveBytes(&bytes, thumbnail.data())) return false;
  os_create_dir("SAVES");
  return os_replace_file(path, bytes.data(), bytes.size());
}

namespace {
bool read_whole(const char* path, std::vector<uint8_t>* out) {
  const int32_t h = os_open(path, 0);
  if (h < 0) return false;
  const int32_t size = os_file_size(h);
  bool ok = size >= 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = size == 0 || os_read(h, out->data(), size) == size;
  }
  os_close(h);
  return ok;
}

// The blocks after the header and the picture; false when any refuses what
// it reads or bytes are left over. A new save stops at the first block that
// refuses; the game's own bytes read back (undoing a refused one) go through
// every block, so one block's trouble cannot leave the others as the refused
// save made them.
bool load_blocks(const uint8_t* data, size_t size, bool restoreStage, bool undo) {
  CSaveFile file;
  file.OpenInMemory(data, size);
  CWorld* world = GetWorld();
  CPlayerData* party = GetParty();
  CRoleTable* roles = GetRoleTable();
  if (!world || !party || !roles) return false;
  bool ok = world->Load(file, restoreStage) && !file.Failed();
  ok = (ok || undo) && party->Load(file) && !file.Failed() && ok;
  ok = (ok || undo) && roles->LoadState(file) && !file.Failed() && ok;
  ok = (ok || undo) && LoadScriptState(&file) && ok;
  ok = ok && file.Remaining() == 0;
  return file.Finish() && ok;
}
}  // namespace

bool LoadGame(int32_t slot) {
  char path[kSavePathSize];
  if (!GetSaveFileName(path, slot)) return false;
  std::vector<uint8_t> bytes;
  if (!read_whole(path, &bytes)) return false;
  const size_t skip = kSaveHeaderSize + kSaveThumbBytes;
  if (bytes.size() < skip) return false;
  if (memcmp(bytes.data(), "SVSAVE", 6) != 0) return false;
  const uint32_t version = bytes[8] | bytes[9] << 8 | bytes[10] << 16 | static_cast<uint32_t>(bytes[11]) << 24;
  if (version != static_cast<uint32_t>(kSaveVersion)) return false;
  // The game as it stands, in the save's own form: a file that fails part
  // way through is undone by loading this back.
  std::vector<uint8_t> before;
  std::vector<uint16_t> noPicture(kSaveThumbWidth * kSaveThumbHeight, 0);
  if (!BuildSaveBytes(&before, noPicture.data())) return false;
  CWorld* world = GetWorld();
  const bool hadStage = world && world->GetStage();
  if (!load_blocks(bytes.data() + skip, bytes.size() - skip, true, false)) {
    if (!load_blocks(before.data() + skip, before.size() - skip, hadStage, true))
      dbg_printf("save: the game before a refused load did not come back whole\n");
    return false;
  }
  const int32_t thread = scr_call_by_name(0, "Loading");
  if (thread > 0) scr_run_thread(thread);
  if (CProcessManager* pm = GetProcessManager()) pm->SetProcess(PROCESS_GAME_PLAY);
  return true;
}
