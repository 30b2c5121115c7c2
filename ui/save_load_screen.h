// The save and load screen: the saved games, three rows at a time, each with
// its thumbnail, party faces, play time, place and gold; a click saves into
// or loads from the row (after a question where something is lost).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/save_file.h"
#include "ui/opening_animations.h"

enum : int32_t { SAVE_LOAD_MODE_SAVE = 1, SAVE_LOAD_MODE_LOAD = 2 };
enum : int32_t {
  SAVE_LOAD_ROW0 = 1500,
  SAVE_LOAD_TITLE = 1503,
  SAVE_LOAD_SCROLL_UP = 1531,
  SAVE_LOAD_SCROLL_DOWN = 1532,
};

struct SaveSlotEntry {
  int32_t slot = -1;  // -1: the row that makes a new save
  char fileName[64] = {};
  char placeName[64] = {};
  std::unique_ptr<uint16_t[]> thumbnail;  // read the first time the row is drawn
  int32_t gold = 0;
  int32_t playSeconds = 0;
  int32_t party[3] = {-1, -1, -1};
  int32_t leaderLevel = 0;
};

class CSaveLoadScreen : public CSlideDialog {
 public:
  explicit CSaveLoadScreen(int32_t mode);
  ~CSaveLoadScreen() override;

  // False when there is nothing to list (the opener closes the screen and
  // says so); else opens as a sliding dialog.
  bool Open(CWindow* parent, int32_t layout, int32_t openingMode) override;
  int32_t GetCount() const { return static_cast<int32_t>(m_rows.size()); }
  int32_t GetFirstRow() const { return m_firstRow; }
  int32_t GetNextFreeSlot() const { return m_nextFree; }
  const SaveSlotEntry* GetRow(int32_t i) const;

  void Update() override;
  void OnKeys() override;
  void OnCommand(int32_t id) override;
  void OnDrawControl(CFormButton* button, int32_t id) override;

  void RefreshList();
  void ClearList();
  void SaveToRow(int32_t row);
  void LoadFromRow(int32_t row);
  void DoSave(int32_t slot);
  void DoLoad(int32_t slot);
  void DrawLoadingScreen();

 private:
  void DrawRow(CFormButton* control, int32_t row);
  void DrawFace(CFormButton* control, int32_t x, int32_t y, int32_t character);
  void ScrollTo(int32_t first);
  static void OnSaveAnswer(void* owner, int32_t slot, int32_t yes);
  static void OnLoadAnswer(void* owner, int32_t slot, int32_t yes);

  int32_t m_mode;
  std::vector<SaveSlotEntry> m_rows;
  int32_t m_firstRow = 0;
  int32_t m_nextFree = 1;
  std::unique_ptr<CSaveFile> m_saveFile;
};

// The first visible row, kept for the game's run between openings; -1 when
// the game starts (the first opening then shows the last three rows).
int32_t GetSaveListFirstRow();
void SetSaveListFirstRow(int32_t row);

// What a row's save and load do with the game: the game core's whole-game
// save and load into a slot, true only when it happened. Tests put doubles
// here; null puts the defaults back.
using SaveSlotAction = bool (*)(CSaveFile& file, int32_t slot);
void SetSaveLoadActions(SaveSlotAction save, SaveSlotAction load);
