// The dialogue window: a frame menu (MENU template 4) splits open with the
// speaker's face and name, the message types itself out character by
// character, each new character brightening in, the page waits for the
// player when it is full, the message's script hooks run, and at the end the
// conversation goes on with the next message, offers up to four options or
// closes. The game-play process owns the one window; scripts wait on its
// open flag.
#pragma once
#include <cstdint>

#include "engine/core/error.h"
#include "engine/input/input.h"
#include "ui/menu.h"
#include "ui/opening_animations.h"

struct RoleRecord;
struct MessageRecord;
struct ShapeRecord;
class CDialogueWindow;

// How the game-play process lays the dialogue out: the font, the text
// rectangle (not read: the frame's item 3 gives it), character and line
// spacing, and the typing delay in updates per two-byte character.
struct DialogueLayout {
  int32_t font = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t charSpacing = 0, lineSpacing = 0;
  int32_t delay = 0;
};

// Start-up and shutdown hooks of the text windows; the start-up ignores the
// result.
bool InitTextWindows();
void FreeTextWindows();

// Dialogue states.
enum : int32_t {
  DLG_TYPING = 0,
  DLG_PAGE_FULL = -1,
  DLG_TYPED = -2,
  DLG_CHOOSING = -3,
  DLG_NEXT_CHOSEN = -4,
  DLG_END_CHOSEN = -5,
};

// The frame the dialogue opens (template 4), by item index.
enum : int32_t {
  DLG_ITEM_FACE = 0,
  DLG_ITEM_CONTINUE = 1,
  DLG_ITEM_NAME = 2,
  DLG_ITEM_TEXT = 3,
  DLG_ITEM_OPTION = 4,  // 4 to 7, command ids 404 to 407
  DLG_OPTION_ID = 404,
  DLG_FRAME_TEMPLATE = 4,
};

class CDialogueFrame : public CHSplitFrame {};

class CDialogueListener : public CMenuListener {
 public:
  explicit CDialogueListener(CDialogueWindow* owner) : m_owner(owner) {}
  int32_t OnMenuEvent(CMenuWidget* widget, int32_t id, int32_t event, MenuItem* item, uintptr_t owner) override;

 private:
  CDialogueWindow* m_owner;
};

class CTextWindow : public CEngineObject {
 public:
  static constexpr int32_t kPageLines = 5;
  static constexpr int32_t kLineBytes = 256;

  CTextWindow() = default;
  ~CTextWindow() override;
  CTextWindow(const CTextWindow&) = delete;
  CTextWindow& operator=(const CTextWindow&) = delete;

  virtual void Draw() {}
  virtual int32_t OnInput(const InputState*) { return 0; }
  virtual void Update() {}

  // Non-zero from a successful open until the slide-out starts.
  uint8_t IsOpen() const { return m_open; }
  int32_t GetFrameNumber() const { return m_frameNumber; }
  int32_t GetPhase() const { return m_phase; }
  int32_t GetState() const { return m_state; }

 protected:
  uint8_t m_open = 0;
  int32_t m_font = 0;
  int32_t m_glyphWidth = 0, m_lineHeight = 0;
  int32_t m_textLeft = 0, m_textTop = 0, m_textRight = 639, m_textBottom = 479;
  int32_t m_charSpacing = 0, m_lineSpacing = 0;
  uint32_t m_textColour = 0xFFFF;
  int32_t m_frameNumber = 0;
  int32_t m_phase = 0;
  int32_t m_baseDelay = 20;
  int32_t m_delay = 0;
  int32_t m_countdown = 0;
  int32_t m_state = 0;
  bool m_fontPushed = false;
};

class CDialogueWindow : public CTextWindow {
 public:
  CDialogueWindow();
  ~CDialogueWindow() override;

  void Draw() override;
  int32_t OnInput(const InputState* input) override;
  void Update() override;

  // False when the message does not exist or the frame cannot be opened
  // (the window stays closed).
  bool Open(const RoleRecord* role, int32_t message, const DialogueLayout* layout);
  // False when no role has that number; otherwise true, whatever Open gave.
  bool OpenRole(int32_t role, const DialogueLayout* layout);
  void Close() { SlideOut(); }
  void SlideOut();
  // The speaking role's Sequence, 0 when there is none.
  int32_t GetRoleId() const { return m_hasRole ? m_roleSequence : 0; }
  void ChooseOption(int32_t index);

  // What the page shows, for the game's checks.
  int32_t GetLinesPerPage() const { return m_linesPerPage; }
  int32_t GetColumnsPerLine() const { return m_columnsPerLine; }
  int32_t GetCurrentLine() const { return m_currentLine; }
  const char* GetPageLine(int32_t i) const { return i >= 0 && i < kPageLines ? m_page[i] : ""; }
  int32_t GetMessageNumber() const { return m_messageNumber; }
  int32_t GetTextRight() const { return m_textRight; }
  int32_t GetCharsPerStep() const { return m_charsPerStep; }

 private:
  CDialogueFrame* Frame() const;
  const MessageRecord* Message() const;
  RoleRecord* Role() const;
  void Reset();
  void LayoutText();
  void StartMessage();
  void ClearPage();
  int32_t TypeChar();
  int32_t NewLine();
  bool ShowOptions();
  void ShowContinueMark(bool show);
  int32_t EndMessage();
  void SetRoleMessage(int32_t message);
  void FinishClosing();

  // The role and the message are kept by number and looked up when used, so
  // a reload of their tables never leaves a stale record here.
  bool m_hasRole = false;
  int32_t m_roleSequence = 0;
  ShapeRecord* m_face = nullptr;
  ShapeRecord* m_faceMask = nullptr;
  int32_t m_column = 0;
  int32_t m_currentLine = 0;
  int32_t m_linesStarted = 0;
  int32_t m_columnsPerLine = 40;
  int32_t m_linesPerPage = 4;
  int32_t m_charsPerStep = 1;
  size_t m_cursor = 0;  // into the current message's text
  char m_page[kPageLines][kLineBytes] = {};
  uint16_t m_colours[kPageLines][kLineBytes] = {};
  int16_t m_fades[kPageLines][kLineBytes] = {};
  int32_t m_messageNumber = 0;
  bool m_hasMessage = false;
  CDialogueListener m_listener;
};
