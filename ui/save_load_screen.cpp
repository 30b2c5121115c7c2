/*
 * Lists the readable save slots and turns clicks on the three visible rows into saves or loads,
 * carried out by two replaceable functions. RefreshList builds the rows from the slot headers, and
 * m_firstRow maps the row controls onto them for drawing and clicking alike. Overwriting and
 * loading first ask a question, whose answer comes back through a static callback with the screen
 * and the slot number. A save rebuilds the list in place, while a successful load closes the
 * screen together with its parent.
 */
#include "ui/save_load_screen.h"

#include <cstdio>
#include <cstring>

#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/font_manager.h"
#include "game/save_game.h"
#include "ui/font_scope.h"
#include "ui/message_box.h"

namespace {
constexpr int32_t kLayer = kWindowLayer;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kShadow = 0x2104;
constexpr int32_t kCentred = 2;
constexpr int32_t kVisibleRows = 3;
constexpr int32_t kSavedString = 69, kLoadedString = 70, kOverwriteString = 92, kLoadQuestionString = 93;
constexpr int32_t kNewSaveString = 104, kSaveTitleString = 112, kLoadTitleString = 113;
// Set-1 scan codes of the extended keys, plus 128.
constexpr int32_t kKeyHome = 0x47 + 128, kKeyEnd = 0x4F + 128, kKeyPageUp = 0x49 + 128, kKeyPageDown = 0x51 + 128;
// "存檔失敗" and "讀檔失敗": the strings table has no text for a save or a load
// that did not happen, and saying "saved" then would be a lie.
const char kSaveFailed[] = "\xA6\x73\xC0\xC9\xA5\xA2\xB1\xD1";
const char kLoadFailed[] = "\xC5\xAA\xC0\xC9\xA5\xA2\xB1\xD1";

int32_t g_firstRowKept = -1;

// The game core's whole-game save and load; the file the screen holds is the
// one it reads headers and thumbnails through, the game core opens its own.
bool save_game(CSaveFile&, int32_t slot) { return SaveGame(slot); }
bool load_game(CSaveFile&, int32_t slot) { return LoadGame(slot); }
SaveSlotAction g_saveAction = save_game;
SaveSlotAction g_loadAction = load_game;

// With 5 rows the highest first row is 2; with 2 rows the limit would be -1, so the result is 0.
int32_t clamp_first(int32_t first, int32_t count) {
  if (first > count - kVisibleRows) first = count - kVisibleRows;
  return first < 0 ? 0 : first;
}

}  // namespace

int32_t GetSaveListFirstRow() { return g_firstRowKept; }
void SetSaveListFirstRow(int32_t row) { g_firstRowKept = row; }
void SetSaveLoadActions(SaveSlotAction save, SaveSlotAction load) {
  g_saveAction = save ? save : save_game;
  g_loadAction = load ? load : load_game;
}

CSaveLoadScreen::CSaveLoadScreen(int32_t mode) : m_mode(mode) {}

CSaveLoadScreen::~CSaveLoadScreen() { ClearList(); }

// The pointer leads into m_rows, so it must not be kept across RefreshList or ClearList.
const SaveSlotEntry* CSaveLoadScreen::GetRow(int32_t i) const {
  return i >= 0 && i < GetCount() ? &m_rows[static_cast<size_t>(i)] : nullptr;
}

void CSaveLoadScreen::ClearList() {
  m_rows.clear();
  m_saveFile.reset();
}

void CSaveLoadScreen::RefreshList() {
  ClearList();
  m_saveFile = std::make_unique<CSaveFile>();
  for (int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
    SaveHeader header{};
    // Slots without a readable header are left out, so a row index is not a slot number: slots 0,
    // 1 and 4 become rows 0, 1 and 2.
    if (!ReadSaveHeader(&header, slot)) continue;
    SaveSlotEntry& row = m_rows.emplace_back();
    row.slot = slot;
    GetSaveFileName(row.fileName, slot, sizeof row.fileName);
    // The header's field need not end in a zero byte.
    std::memcpy(row.placeName, header.stageName, strnlen(header.stageName, sizeof header.stageName));
    row.gold = header.gold;
    row.playSeconds = header.playSeconds;
    for (int32_t i = 0; i < 3; ++i) row.party[i] = header.party[i];
    row.leaderLevel = header.leaderLevel;
    // The slots are visited in rising order, so this ends one past the highest readable one: slots
    // 0, 1 and 4 give 5.
    m_nextFree = slot + 1;
  }
  // Free slots below the highest one in use are never offered.
  if (m_mode == SAVE_LOAD_MODE_SAVE && m_nextFree < kSaveSlotCount) m_rows.emplace_back();
}

bool CSaveLoadScreen::Open(CWindow* parent, int32_t layout, int32_t openingMode) {
  RefreshList();
  // Tested before the base class creates anything, so a refused opening leaves no controls behind.
  if (m_rows.empty()) return false;
  const int32_t kept = GetSaveListFirstRow();
  // A position that no longer fits falls back to the last three rows: with 5 rows, both -1 and 4
  // give 2. A list shorter than three goes below zero here and is set to 0 on the next line.
  m_firstRow = kept < 0 || kept > GetCount() - kVisibleRows ? GetCount() - kVisibleRows : kept;
  if (m_firstRow < 0) m_firstRow = 0;
  CSlideDialog::Open(parent, layout, openingMode);
  // Has to follow the base Open, which sets both steps to 10.
  SetSteps(15, 15);
  for (int32_t id = SAVE_LOAD_ROW0; id <= 1530; ++id) {
    int32_t x, y, w, h;
    if (GetFormControlRect(layout, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  }
  return true;
}

void CSaveLoadScreen::Update() {
  // This repeats on every update, so a parent that was hidden comes back. DoLoad clears the
  // pointer so that a closed parent is not shown again.
  if (m_parentWindow) m_parentWindow->Show();
  CSlideDialog::Update();
}

void CSaveLoadScreen::ScrollTo(int32_t first) { m_firstRow = clamp_first(first, GetCount()); }

void CSaveLoadScreen::OnKeys() {
  // Only one key acts per call, the first in this order. Moves towards the end go through
  // ScrollTo, which keeps the last page full; moves towards the start only need the floor of 0.
  if (kbd_was_pressed(kKeyHome))
    m_firstRow = 0;
  else if (kbd_was_pressed(kKeyEnd))
    ScrollTo(GetCount() - kVisibleRows);
  else if (kbd_was_pressed(kKeyPageUp))
    m_firstRow = m_firstRow - kVisibleRows < 0 ? 0 : m_firstRow - kVisibleRows;
  else if (kbd_was_pressed(kKeyPageDown))
    ScrollTo(m_firstRow + kVisibleRows);
  CFormDialog::OnKeys();
}

void CSaveLoadScreen::OnCommand(int32_t id) {
  if (id >= SAVE_LOAD_ROW0 && id < SAVE_LOAD_ROW0 + kVisibleRows) {
    snd_play("Accept", 255);
    // With m_firstRow at 2, control 1501 means row 3. A click below the end of a short list still
    // plays the sound, but GetRow then returns null and nothing else happens.
    const int32_t row = m_firstRow + id - SAVE_LOAD_ROW0;
    if (m_mode == SAVE_LOAD_MODE_SAVE)
      SaveToRow(row);
    else
      LoadFromRow(row);
  } else if (id == SAVE_LOAD_SCROLL_UP) {
    m_firstRow = m_firstRow - 1 < 0 ? 0 : m_firstRow - 1;
  } else if (id == SAVE_LOAD_SCROLL_DOWN) {
    ScrollTo(m_firstRow + 1);
  }
}

void CSaveLoadScreen::SaveToRow(int32_t row) {
  const SaveSlotEntry* entry = GetRow(row);
  if (!entry) return;
  if (entry->slot < 0) {
    // The new-save row overwrites no listed game, so it saves without a question.
    DoSave(m_nextFree);
    return;
  }
  // The slot number travels with the question instead of the row, since a rebuilt list would leave
  // a row pointer dangling. The screen is passed as a bare pointer and must still exist when the
  // answer arrives.
  AskYesNo(GetString(kOverwriteString), kWhite, kShadow, kCentred, OnSaveAnswer, this, entry->slot);
}

void CSaveLoadScreen::LoadFromRow(int32_t row) {
  const SaveSlotEntry* entry = GetRow(row);
  if (!entry || entry->slot < 0) return;
  AskYesNo(GetString(kLoadQuestionString), kWhite, kShadow, kCentred, OnLoadAnswer, this, entry->slot);
}

void CSaveLoadScreen::OnSaveAnswer(void* owner, int32_t slot, int32_t yes) {
  if (yes == 1) static_cast<CSaveLoadScreen*>(owner)->DoSave(slot);
}

void CSaveLoadScreen::OnLoadAnswer(void* owner, int32_t slot, int32_t yes) {
  if (yes == 1) static_cast<CSaveLoadScreen*>(owner)->DoLoad(slot);
}

void CSaveLoadScreen::DoSave(int32_t slot) {
  SetSaveListFirstRow(m_firstRow);
  // The default actions ignore this object and go by the slot number; it is there for replacements
  // set through SetSaveLoadActions.
  CSaveFile file;
  const bool saved = g_saveAction(file, slot);
  // Rebuilt after a failed save too. The new rows hold no thumbnails, so an overwritten slot has
  // its picture read again, and a save into the new row moves m_nextFree on.
  RefreshList();
  m_firstRow = clamp_first(m_firstRow, GetCount());
  ShowMessageBox(saved ? GetString(kSavedString) : kSaveFailed, 120, kWhite, kShadow, kCentred);
}

void CSaveLoadScreen::DoLoad(int32_t slot) {
  SetSaveListFirstRow(m_firstRow);
  // Drawn before the load starts, because the load runs to its end inside this call.
  DrawLoadingScreen();
  CSaveFile file;
  if (!g_loadAction(file, slot)) {
    // A refused load leaves the game as it was: the screen and its parent
    // stay, so the player can choose again or go back.
    ShowMessageBox(kLoadFailed, 120, kWhite, kShadow, kCentred);
    return;
  }
  ShowMessageBox(GetString(kLoadedString), 120, kWhite, kShadow, kCentred);
  // Both close inside a pass: the framework deletes them after it, and the
  // title process asks only the focus window, never the closed title.
  CWindow* parent = m_parentWindow;
  // Cleared before closing, so that a further Update of this screen cannot show the parent again.
  m_parentWindow = nullptr;
  if (parent) parent->Close();
  Close();
  screen_start_fade_from_black();
}

void CSaveLoadScreen::DrawLoadingScreen() {
  char name[32];
  bool any = false;
  // Only establishes that at least one of the pictures 00 to 19 exists; which one is shown is
  // decided by the random draw below.
  for (int32_t n = 0; n < 20 && !any; ++n) {
    std::snprintf(name, sizeof name, "MENU\\LOADING%02d", n);
    any = shape_exists(name) != nullptr;
  }
  // A loop that waits for a picture that is not there would never end.
  if (!any) return;
  ShapeRecord* picture = nullptr;
  while (!picture) {
    // Draws again until the number hits an existing picture: if only LOADING07 is there, other
    // numbers are thrown away until 7 comes up.
    std::snprintf(name, sizeof name, "MENU\\LOADING%02d", static_cast<int32_t>(rand_range(20)));
    if (shape_exists(name)) picture = shape_load(name);
  }
  draw_shape(m_x, m_y, picture, kLayer);
  draw_shape_alpha_map(m_x, m_y, shape_load("menu\\LoadingBack"), kLayer, 0);
  draw_shape_alpha_map(m_x, m_y, shape_load("menu\\Loading"), kLayer, 0xFFFF);
  // Presented here because DoLoad goes straight on to the load without returning to the normal
  // drawing.
  screen_present();
}

void CSaveLoadScreen::OnDrawControl(CFormButton* button, int32_t id) {
  if (id >= SAVE_LOAD_ROW0 && id < SAVE_LOAD_ROW0 + kVisibleRows) {
    // The same sum as in OnCommand; the two must change together or a click would act on a
    // different row from the one drawn.
    DrawRow(button, m_firstRow + id - SAVE_LOAD_ROW0);
  } else if (id == SAVE_LOAD_TITLE) {
    const char* title = GetString(m_mode == SAVE_LOAD_MODE_SAVE ? kSaveTitleString : kLoadTitleString);
    if (title) button->DrawTextF(12, 6, kLayer, kWhite, kShadow, "%s", title);
  }
}

void CSaveLoadScreen::DrawFace(CFormButton* control, int32_t x, int32_t y, int32_t character) {
  // A negative number marks an empty party place, the default in SaveSlotEntry.
  if (character < 0) return;
  char name[32];
  // File numbers start at 1, so character 0 uses "menu\face01f". The 0 before the number is fixed:
  // character 9 gives "menu\face010f".
  std::snprintf(name, sizeof name, "menu\\face0%df", character + 1);
  control->DrawShape(x, y, shape_load(name), kLayer);
}

void CSaveLoadScreen::DrawRow(CFormButton* control, int32_t index) {
  SaveSlotEntry* row = index >= 0 && index < GetCount() ? &m_rows[static_cast<size_t>(index)] : nullptr;
  if (!row) return;
  if (row->slot < 0) {
    {
      // The inner block ends the scope object before the string below is drawn, so it covers only
      // the slot label. The number shown is the slot that SaveToRow passes to DoSave.
      FontScope font(4);
      control->DrawTextF(12, 6, kLayer, kWhite, kShadow, "Save. %02d", m_nextFree);
    }
    if (const char* text = GetString(kNewSaveString)) control->DrawText(text, 200, 60, kLayer, kWhite, kShadow);
    return;
  }
  FontScope font(4);
  // The array is kept whatever the read returns, so each row reads its picture only once until the
  // list is rebuilt. The size is halved because the elements are 16 bits wide.
  if (!row->thumbnail && m_saveFile) {
    row->thumbnail = std::make_unique<uint16_t[]>(kSaveThumbBytes / 2);
    ReadSaveThumbnail(row->thumbnail.get(), row->slot);
  }
  if (row->slot == 0)
    control->DrawText("Autosave", 12, 6, kLayer, kWhite, kShadow);
  else
    control->DrawTextF(12, 6, kLayer, kWhite, kShadow, "Save. %02d", row->slot);
  DrawFace(control, 11, 22, row->party[0]);
  DrawFace(control, 133, 22, row->party[1]);
  DrawFace(control, 220, 22, row->party[2]);
  control->DrawTextF(91, 130, kLayer, kWhite, kShadow, "Lv.%02d", row->leaderLevel);
  if (row->thumbnail) {
    int32_t sx, sy;
    control->ToScreen(387, 23, &sx, &sy);
    draw_image(sx, sy, kSaveThumbWidth, kSaveThumbHeight, row->thumbnail.get(), kLayer);
  }
  const int32_t t = row->playSeconds;
  // 7325 seconds print as 002:02:05: 7325 / 3600 is 2, the remaining 125 seconds hold 2 minutes,
  // and 5 are left.
  control->DrawTextF(307, 23, kLayer, kWhite, kShadow, "%03d:%02d:%02d", t / 3600, t % 3600 / 60, t % 60);
  control->DrawTextF(375, 115, kLayer, kWhite, kShadow, "%16s", row->placeName);
  char gold[32];
  const int32_t n = std::snprintf(gold, sizeof gold, "GOLD %6d", row->gold);
  // Aligned to the right by allowing 8 pixels a character: 1234 gold makes 11 characters and
  // starts at 415, an eight-digit sum makes 13 and starts at 399, and both end at 503.
  control->DrawText(gold, 503 - 8 * n, 130, kLayer, kWhite, kShadow);
}
