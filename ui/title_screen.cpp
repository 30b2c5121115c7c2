/*
 * Plays the opening picture sequence, then serves three buttons. Update advances a set of phase
 * bits and a fade level for each picture, and Draw paints the layers whose bits are set, later
 * ones on top. The bits pile up, so fades overlap, until TITLE_FINISHED replaces them all; before
 * that, commands and button pictures are ignored. All timing counts Update calls: the sequence
 * ends on the 375th.
 */
#include "ui/title_screen.h"

#include <utility>

#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/font_manager.h"
#include "ui/message_box.h"
#include "ui/save_load_screen.h"

namespace {
constexpr int32_t kLayer = kWindowLayer;
constexpr int32_t kFullLevel = 32;
constexpr uint16_t kVersionColour = 0xC618;
constexpr uint16_t kShadow = 0x2104;
constexpr int32_t kNoSavesString = 68;
constexpr int32_t kLoadLayout = 15;

const char* const kPictures[] = {"Menu\\Title1", "Menu\\Title2",         "Menu\\Title2x",
                                 "Menu\\Title3", "Menu\\Title",          "Menu\\TitleButton01s",
                                 "Menu\\TitleButton02s", "Menu\\TitleButton03s"};

// Does nothing when there is no cursor object.
void set_cursor_visible(bool on) {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(on);
}

// A picture at the level of its fade: from the full level on, plainly.
void draw_faded(const char* name, int32_t level) {
  ShapeRecord* s = shape_load(name);
  if (level >= kFullLevel)
    draw_shape(0, 0, s, kLayer);
  else
    draw_shape_alpha(0, 0, s, kLayer, level);
}
}  // namespace

CTitleScreen::CTitleScreen() {
  set_cursor_visible(false);
  // Resident before the sequence starts, so that no picture stalls it.
  for (const char* name : kPictures) shape_preload(name);
}

bool CTitleScreen::Open(CWindow* owner, int32_t layout, int32_t) { return CreateFromTemplate(owner, layout); }

void CTitleScreen::SetCommands(std::function<void()> startNewGame, std::function<void()> quit) {
  m_startNewGame = std::move(startNewGame);
  m_quit = std::move(quit);
}

bool CTitleScreen::CreateFromTemplate(CWindow* parent, int32_t layout) {
  CFormDialog::CreateFromTemplate(parent, layout);
  // Ids missing from the layout are skipped; of those present, only 300 to 302 have a picture and
  // a command.
  for (int32_t id = 300; id <= 329; ++id) {
    int32_t x, y, w, h;
    if (GetFormControlRect(layout, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  }
  return true;
}

void CTitleScreen::Update() {
  ++m_counter;
  if (m_phase & TITLE_FIRST) {
    // Repeated on each pass, because TITLE_FIRST stays set until the sequence ends; this keeps the
    // cursor hidden throughout.
    set_cursor_visible(false);
    if (m_counter % 2 == 0) ++m_firstLevel;
    // Each level is tested for equality and keeps counting afterwards, so a stage starts the next
    // one just once. This level reaches 32 on update 64, and the second picture begins in that
    // same pass.
    if (m_firstLevel == kFullLevel) m_phase |= TITLE_SECOND;
  }
  if (m_phase & TITLE_GLOW_FADING) {
    // The glow keeps dimming below 0; Draw limits what it shows.
    if (--m_secondLevel == 0) m_phase |= TITLE_THIRD;
  } else if (m_phase & TITLE_SECOND) {
    m_secondLevel += 2;
    // The level runs to 64, twice what Draw shows, which holds the glow at full strength for a
    // while. It gets there on update 95, and then falls by one per update.
    if (m_secondLevel == 2 * kFullLevel) m_phase |= TITLE_GLOW_FADING | TITLE_THIRD;
  }
  if (m_phase & TITLE_THIRD) {
    if (m_counter % 6 == 0) ++m_thirdLevel;
    if (m_thirdLevel == kFullLevel) m_phase |= TITLE_PICTURE;
  }
  if (m_phase & TITLE_PICTURE) {
    if (m_counter % 3 == 0) ++m_titleLevel;
    if (m_titleLevel == kFullLevel) {
      // An assignment, not an added bit: it stops all the fades and leaves only the finished
      // picture to draw.
      m_phase = TITLE_FINISHED;
      set_cursor_visible(true);
    }
  }
}

void CTitleScreen::Draw() {
  if (!m_background) return;
  if (m_phase & TITLE_FIRST) {
    FillRect(0, 0, 640, 480, 0, kLayer);
    draw_set_shade_level(m_firstLevel);
    draw_shape(0, 0, shape_load("Menu\\Title1"), kLayer);
    draw_set_shade_level(-1);
  }
  if (m_phase & TITLE_SECOND) {
    const int32_t v = m_secondLevel < 0 ? 0 : (m_secondLevel > kFullLevel ? kFullLevel : m_secondLevel);
    ShapeRecord* glow = shape_load("Menu\\Title2x");
    if (!(m_phase & TITLE_GLOW_FADING)) {
      draw_shape_alpha(0, 0, shape_load("Menu\\Title2"), kLayer, v);
      draw_set_shade_level(v);
      // The glow slides in from the left, 4 pixels per level: at level 2 it is at x = -120, and at
      // 32 it is in place at 0.
      draw_shape_add(4 * v - 128, 0, glow, kLayer);
    } else {
      draw_shape(0, 0, shape_load("Menu\\Title2"), kLayer);
      draw_set_shade_level(v);
      draw_shape_add(0, 0, glow, kLayer);
    }
    // The shade level stays in force for later draws, so it is put back to -1 after each use.
    draw_set_shade_level(-1);
  }
  if (m_phase & TITLE_THIRD) draw_faded("Menu\\Title3", m_thirdLevel);
  if (m_phase & TITLE_PICTURE) draw_faded("Menu\\Title", m_titleLevel);
  if (m_phase == TITLE_FINISHED) {
    draw_shape(0, 0, shape_load("Menu\\Title"), kLayer);
    CFontManager* fonts = GetFontManager();
    if (fonts) {
      fonts->PushFont();
      fonts->SelectFont(4);
    }
    DrawText("V1.04", 580, 460, kLayer, kVersionColour, kShadow);
    if (fonts) fonts->PopFont();
  }
}

void CTitleScreen::OnDrawControl(CFormButton* button, int32_t id) {
  // The pointer is tested again at draw time, so a button is lit only while the pointer is really
  // on it.
  if (m_phase != TITLE_FINISHED || button != m_hover) return;
  const InputState* input = GetWindowInput();
  if (!input || !button->HitTest(input->x, input->y)) return;
  const char* name = id == TITLE_CMD_NEW_GAME ? "Menu\\TitleButton01s"
                     : id == TITLE_CMD_LOAD   ? "Menu\\TitleButton02s"
                     : id == TITLE_CMD_QUIT   ? "Menu\\TitleButton03s"
                                              : nullptr;
  if (name) button->DrawShape(0, 0, shape_load(name), kLayer);
}

void CTitleScreen::OnInput(const InputState* input) {
  // The right button neither cancels nor moves anything here.
  if (input->mouseBits & INPUT_MOUSE_RIGHT_DOWN) return;
  CTopWindow::OnInput(input);
}

// Ends the hold that the load command puts on the countdown; nothing else sets the flag back to 1.
void CTitleScreen::OnFocusRestored() { m_canTimeOut = 1; }

void CTitleScreen::OnCommand(int32_t id) {
  if (m_phase != TITLE_FINISHED) return;
  switch (id) {
    case TITLE_CMD_NEW_GAME:
      // Checked first because calling an empty std::function throws.
      if (m_startNewGame) m_startNewGame();
      break;
    case TITLE_CMD_LOAD: {
      // Must come before Open, after which this object may be gone.
      m_canTimeOut = 0;
      // A good load closes this screen from inside the load screen: nothing
      // here may touch the title screen after Open.
      auto* load = new CSaveLoadScreen(SAVE_LOAD_MODE_LOAD);
      // When the load screen does not open it is closed again, and a message box takes its place.
      if (!load->Open(this, kLoadLayout, 1)) {
        load->Close();
        ShowMessageBox(GetString(kNoSavesString), 120, 0xFFFF, kShadow, 2);
      }
      break;
    }
    case TITLE_CMD_QUIT:
      if (m_quit) m_quit();
      break;
    default:
      break;
  }
}
