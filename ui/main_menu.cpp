/*
 * Builds the menu's controls from a layout, turns their commands into screens, questions and
 * scripts, and paints the party from live game data. A page change asked for while no fade runs
 * takes several frames: OnCommand records it, Draw arranges a capture of the frame that still
 * shows the old page, and the next Update moves m_page on and starts lowering the fade level. A
 * row drag starts in OnInput with the slot number as its payload and ends in
 * CPartyDropTarget::OnDrop, which asks HitPartyRow for the slot under the pointer.
 */
#include "ui/main_menu.h"

#include <cstdio>

#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/map_object.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/stage.h"
#include "game/world.h"
#include "ui/font_scope.h"
#include "ui/item_screen.h"
#include "ui/magic_screen.h"
#include "ui/message_box.h"
#include "ui/save_load_screen.h"
#include "ui/status_screen.h"
#include "ui/system_screen.h"
#include "ui/ui_services.h"

namespace {
constexpr int32_t kLayer = kWindowLayer;
constexpr int32_t kOldColumnLayer = kWindowLayer + 1;  // over the column's faces and texts
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kShadow = 0x2104;
constexpr uint16_t kLit = 0x27FF;
constexpr uint16_t kGrey = 0x8410;
constexpr int32_t kCentred = 2;
constexpr int32_t kFullLevel = 32;
// From 32 down by 2 in each update, a fade lasts 16 updates.
constexpr int32_t kFadeStep = 2;
constexpr int32_t kSlideStep = 15;
constexpr int32_t kScreenFont = 4;
constexpr int32_t kPartySlotCount = 6;
constexpr int32_t kStatusMarks = 10;
// The party column, in the menu's own coordinates: the only part of the menu
// that changes with the page.
constexpr int32_t kColumnX = 308, kColumnY = 0, kColumnW = 124, kColumnH = 435;

// Status bit i is labelled by string 58 + i, so the ten marks use strings 58 to 67, and 68 is
// already another text.
constexpr int32_t kFirstMarkString = 58;
constexpr int32_t kNoListString = 68;
constexpr int32_t kQuitString = 94;
constexpr int32_t kSaveString = 112, kLoadString = 113;
constexpr int32_t kNoLeaderString = 114;
constexpr int32_t kLaunchString = 116, kLandString = 117;

// The layouts of the screens the menu opens.
constexpr int32_t kItemLayout = 6, kStatusLayout = 7, kMagicLayout = 9, kSystemLayout = 10, kSaveLoadLayout = 15;
constexpr int32_t kLaunchStage = 920;
// The drawn controls of the party column.
constexpr int32_t kFirstRow = MAIN_MENU_ROW0;
constexpr int32_t kPageOnePicture = 814;
constexpr int32_t kFirstFace = 815;  // 815 to 820: the faces of slots 0 to 5
constexpr int32_t kPageZeroCover = 821, kPageOneCover = 822;
// The mask a dragged party row carries; the drop area takes every mask.
constexpr uint32_t kRowDragMask = 0x10000;

// The result -1 covers both an empty slot and a missing party, so callers test only for that.
int32_t party_member(int32_t slot) {
  CPlayerData* party = GetParty();
  return party ? party->GetPartyMember(slot) : -1;
}

// Picture names count from 1 while characters count from 0: character 0 loads "face\face01m".
ShapeRecord* face_of(int32_t character) {
  char name[32];
  std::snprintf(name, sizeof name, "face\\face0%dm", character + 1);
  return shape_load(name);
}

// Starts a script function and runs it at once, before the menu goes on.
void run_aircraft_script(const char* name, int32_t destination) {
  CWorld* world = GetWorld();
  CStage* stage = GetCurrentMap();
  CMapObject* leader = world ? world->GetLeader() : nullptr;
  // Map positions keep their fraction in the low 16 bits, so the shift gives whole units: 0x280000
  // becomes 40.
  const int32_t x = leader ? leader->m_x >> 16 : 0;
  const int32_t y = leader ? leader->m_y >> 16 : 0;
  const int32_t thread = ui_services()->CallScript(
      0, name, {world ? world->m_partyMode : -1, stage ? stage->GetStageNumber() : 0, destination, x, y});
  // A thread number of 0 means that there is nothing to run.
  if (thread) scr_run_thread(thread);
}

// Opens a screen over the menu; a screen that cannot open is closed again
// so it does not sit empty above the menu.
template <typename Screen>
void open_screen(CMainMenu* menu, int32_t layout) {
  auto* screen = new Screen;
  if (!screen->Open(menu, layout, SLIDE_BOTH)) screen->Close();
}
}  // namespace

CMainMenu::CMainMenu() { m_parentWindow = nullptr; }

CMainMenu::~CMainMenu() {
  // The window overload of Open leaves m_owner null, so only a CMainMenuOwner hears of the end.
  // The pointer is not owned, and the owner has to outlive the menu or be told here first.
  if (!m_openedFromShop && m_owner) m_owner->ResetMainMenu();
  // The menu can go in the middle of a fade; this withdraws a pending capture before the buffer is
  // freed with the members.
  EndFade();
}

bool CMainMenu::Open(CMainMenuOwner* owner, int32_t layout, int32_t mode) {
  m_owner = owner;
  CSlideDialog::Open(nullptr, layout, mode);
  SetSteps(kSlideStep, kSlideStep);
  OpenControls(layout);
  return true;
}

bool CMainMenu::Open(CWindow* parentWindow, int32_t layout, int32_t mode) {
  CSlideDialog::Open(parentWindow, layout, mode);
  SetSteps(kSlideStep, kSlideStep);
  OpenControls(layout);
  return true;
}

void CMainMenu::OpenControls(int32_t layout) {
  int32_t x, y, w, h;
  // An id that the layout lacks is skipped, so one list of ids serves layouts with and without the
  // aircraft buttons.
  auto add = [&](int32_t id) {
    if (GetFormControlRect(layout, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  };
  // Ids 808 to 824 are taken as one run: rows, the page one picture, faces, covers, gold and time.
  // The order of the enum therefore matters here.
  for (int32_t id = MAIN_MENU_ROW0; id <= MAIN_MENU_TIME; ++id) add(id);
  for (int32_t id : {MAIN_MENU_SAVE, MAIN_MENU_LOAD, MAIN_MENU_LAUNCH, MAIN_MENU_LAND}) add(id);
  // Both main-menu layouts carry the drop area; without it the target has
  // no size and takes no drop.
  x = y = w = h = 0;
  GetFormControlRect(layout, MAIN_MENU_DROP_AREA, &x, &y, &w, &h);
  m_dropTarget = new CPartyDropTarget(x, y, w, h);
  m_dropTarget->SetDropTarget(0xFFFFFFFFu);
  AddChild(m_dropTarget, 0, 0);
}

// Can be called with no fade running, since each resource is tested first. The built shape is
// freed before the pixels it was made from.
void CMainMenu::EndFade() {
  m_fading = 0;
  if (m_oldColumn) shape_free_built(m_oldColumn);
  m_oldColumn = nullptr;
  // The capture is asked for in Draw and taken by the present after it; a
  // fade ends in an update or with the menu, so a picture still pending
  // then must not outlive its buffer.
  if (m_capture) screen_set_pending_image(nullptr, 0);
  m_capture.reset();
}

void CMainMenu::Update() {
  CoverWhileOpen(m_openedFromShop != 0);
  if (m_fading) {
    m_level -= kFadeStep;
    if (m_level <= 0) EndFade();
  }
  // The page moves only while a fade runs, which is after Draw has asked for the capture. Moving
  // it in OnCommand would put the new page into the picture of the old one.
  if (m_targetPage != m_page && m_fading) m_page = m_targetPage;
  CSlideDialog::Update();  // may close and delete the menu after this pass
}

void CMainMenu::Draw() {
  if (m_fading) {
    screen_push_clip();
    // The captured picture is the size of the screen, nearly, and is drawn from (0, 0); the clip
    // keeps all but the party column out, so the rest of the menu stays live during the fade.
    SetClip(kColumnX, kColumnY, kColumnW, kColumnH);
    draw_shape_alpha(0, 0, m_oldColumn, kOldColumnLayer, m_level);
    screen_pop_clip();
  }
  // A request made during a fade waits here until EndFade has released the buffer, so a capture in
  // use is not replaced.
  if (m_pageRequest && !m_capture) {
    const int32_t w = GetScreenWidth(), h = GetScreenHeight();
    m_capture = std::make_unique<uint16_t[]>(static_cast<size_t>(w) * h);
    // Pixels are 16 bits wide, so a row takes 2 * w bytes: 1280 for a screen 640 wide. The shape
    // below has to be given the same row length.
    screen_set_pending_image(m_capture.get(), 2 * w);
    m_oldColumn = shape_from_bitmap(m_capture.get(), w - 3, h, 0, 0, 2 * w);
    m_fading = 1;
    m_level = kFullLevel;
    m_pageRequest = 0;
  }
  // Drawn after the request but still with the old m_page, so the present that follows captures
  // the old column.
  CSlideDialog::Draw();
}

// Page 0 tests ids 832 to 837 and page 1 tests 838 to 843, and the distance from the first id is
// the slot: 840 on page 1 gives slot 2. Right and bottom edges are exclusive, so left 300 with
// width 100 takes x from 300 to 399. If areas overlap, the lower slot wins.
int32_t CMainMenu::HitPartyRow(int32_t x, int32_t y) const {
  // The grab areas are template rectangles compared with the pointer's
  // screen position as they stand: the main-menu layouts are full-screen
  // ones placed at (0, 0), where the two agree.
  const int32_t first = m_page == 0 ? MAIN_MENU_PAGE0_ROW0 : MAIN_MENU_PAGE1_ROW0;
  for (int32_t id = first; id < first + kPartySlotCount; ++id) {
    int32_t left, top, w, h;
    if (!GetFormControlRect(m_layoutId, id, &left, &top, &w, &h)) continue;
    if (left <= x && x < left + w && top <= y && y < top + h) return id - first;
  }
  return -1;
}

void CMainMenu::OnInput(const InputState* input) {
  // A closing menu starts no drag. A press on an empty slot, or outside the grab areas, goes on to
  // the base class as ordinary input.
  if ((input->mouseBits & INPUT_MOUSE_LEFT_DOWN) && m_state != SLIDE_CLOSING) {
    const int32_t slot = HitPartyRow(input->x, input->y);
    if (slot != -1 && party_member(slot) != -1) {
      BeginWindowDrag(this, kRowDragMask, static_cast<uintptr_t>(slot));
      // Returning here keeps the press that began the drag from reaching the base class too.
      return;
    }
  }
  CSlideDialog::OnInput(input);
}

void CMainMenu::OpenSaveLoad(int32_t mode) {
  // A menu opened from the shop neither saves nor loads; DrawControl paints both texts grey to
  // match.
  if (m_openedFromShop) return;
  auto* screen = new CSaveLoadScreen(mode);
  // When the list cannot open, the screen is closed before the message appears, so the box stands
  // over the menu itself.
  if (!screen->Open(this, kSaveLoadLayout, SLIDE_BOTH)) {
    screen->Close();
    ShowMessageBox(GetString(kNoListString), 120, kWhite, kShadow, kCentred);
  }
}

void CMainMenu::OnCommand(int32_t id) {
  switch (id) {
    case MAIN_MENU_ITEMS:
      snd_play("Menu1", 255);
      open_screen<CItemScreen>(this, kItemLayout);
      break;
    case MAIN_MENU_MAGIC:
      snd_play("Menu1", 255);
      open_screen<CMagicScreen>(this, kMagicLayout);
      break;
    case MAIN_MENU_STATUS:
      snd_play("Menu1", 255);
      open_screen<CStatusScreen>(this, kStatusLayout);
      break;
    case MAIN_MENU_SAVE:
    case MAIN_MENU_LOAD:
      // The sound plays also when a shop locks the command.
      snd_play("Menu1", 255);
      OpenSaveLoad(id == MAIN_MENU_SAVE ? SAVE_LOAD_MODE_SAVE : SAVE_LOAD_MODE_LOAD);
      break;
    case MAIN_MENU_SYSTEM:
      snd_play("Menu1", 255);
      open_screen<CSystemScreen>(this, kSystemLayout);
      break;
    case MAIN_MENU_QUIT:
      snd_play("Menu1", 255);
      // The menu passes itself as the owner value, which OnQuitAnswer casts back to CMainMenu.
      AskYesNo(GetString(kQuitString), kWhite, kShadow, kCentred, OnQuitAnswer, this, 0);
      break;
    case MAIN_MENU_LAUNCH:
      // The button stays clickable while its text is grey, so the condition is tested again here
      // and a click does nothing when it fails.
      if (CWorld* world = GetWorld(); world && world->CanLaunchAircraft())
        run_aircraft_script("AircraftLaunching", kLaunchStage);
      break;
    case MAIN_MENU_LAND:
      if (CWorld* world = GetWorld(); world && world->CanLandAircraft())
        run_aircraft_script("AircraftLanding", world->GetLandingStage());
      break;
    case MAIN_MENU_PAGE0:
    case MAIN_MENU_PAGE1: {
      // The two page ids are consecutive: 830 gives page 0 and 831 gives page 1.
      const int32_t page = id - MAIN_MENU_PAGE0;
      // Choosing the page already shown starts no capture and no fade.
      if (m_page != page) {
        m_targetPage = page;
        m_pageRequest = 1;
      }
      break;
    }
    default: break;
  }
}

void CMainMenu::OnQuitAnswer(void* owner, int32_t, int32_t yes) {
  // Any answer but 1 leaves the menu open and the game running.
  if (yes != 1) return;
  // The menu goes before the switch to the title takes effect.
  static_cast<CMainMenu*>(owner)->Close();
  if (CProcessManager* processes = GetProcessManager()) processes->SetProcess(0);
}

void CMainMenu::DrawDragImage(uintptr_t slot) {
  // The payload is unsigned, so this one test also turns away a negative number cast to it.
  if (slot >= static_cast<uintptr_t>(kPartySlotCount)) return;
  const int32_t character = party_member(static_cast<int32_t>(slot));
  if (character < 0) return;
  ShapeRecord* face = face_of(character);
  if (!face) return;
  int32_t x = 0, y = 0;
  input_get_mouse_pos(&x, &y);
  // Half the picture's size is taken off so that the face is centred on the pointer.
  draw_shape(x - shape_width(face) / 2, y - shape_height(face) / 2, face, kLayer);
}

// An empty slot draws nothing. The values are read from the character at each draw, so changes
// show without any refresh call.
void CMainMenu::DrawMemberRow(CFormButton* control, int32_t character) {
  CPlayerData* party = GetParty();
  CCharacter* member = party && character >= 0 ? party->GetCharacter(character) : nullptr;
  if (!member) return;
  FontScope font(kScreenFont);
  control->DrawTextF(8, 30, kLayer, kWhite, kShadow, "Lv. %02d", member->m_level);
  char name[32];
  std::snprintf(name, sizeof name, "menu\\name0%d", character + 1);
  control->DrawShape(0, 47, shape_load(name), kLayer);
  control->DrawTextF(8, 97, kLayer, kWhite, kShadow, "HP  %d/ %d", member->m_hp, member->m_maxHP);
  control->DrawTextF(8, 113, kLayer, kWhite, kShadow, "MP  %d/ %d", member->m_mp, member->m_maxMP);
  // The first pass writes all ten marks in grey and the second writes the set ones again in the
  // lit colour on the same spot, so the order of the passes matters.
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < kStatusMarks; ++i) {
      if (pass == 1 && !(member->m_status & (1u << i))) continue;
      const char* mark = GetString(kFirstMarkString + i);
      // Marks fill two columns row by row: i = 3 lands at x = 150 + 24 = 174 and y = 30 + 20 = 50.
      if (mark) control->DrawText(mark, 150 + 24 * (i % 2), 30 + 20 * (i / 2), kLayer, pass ? kLit : kGrey, kShadow);
    }
  }
}

void CMainMenu::DrawFace(CFormButton* control, int32_t character) {
  if (character < 0) return;
  control->DrawShape(0, 0, face_of(character), kLayer);
}

void CMainMenu::OnDrawControl(CFormButton* control, int32_t id) {
  // The hovered control is compared by identity, so at most one text is lit.
  const bool hovered = GetHoverChild() == control;
  if (id >= kFirstRow && id < kFirstRow + kPartySlotCount) {
    DrawMemberRow(control, party_member(id - kFirstRow));
  } else if (id >= kFirstFace && id < kFirstFace + kPartySlotCount) {
    // The faces of slots 3 to 5 show on the second page only.
    if (id < kFirstFace + 3 || m_page == 1) DrawFace(control, party_member(id - kFirstFace));
  } else if (id == kPageOnePicture || id == kPageOneCover) {
    const char* picture = id == kPageOnePicture ? "menu\\main2" : "menu\\main3";
    if (m_page == 1) control->DrawShape(0, 0, shape_load(picture), kLayer);
  } else if (id == kPageZeroCover) {
    if (m_page == 0) control->DrawShape(0, 0, shape_load("menu\\main3"), kLayer);
  } else if (id == MAIN_MENU_SAVE || id == MAIN_MENU_LOAD) {
    if (const char* text = GetString(id == MAIN_MENU_SAVE ? kSaveString : kLoadString))
      control->DrawTextF(12, 6, kLayer, m_openedFromShop ? kGrey : hovered ? kLit : kWhite, kShadow, "%s", text);
  } else if (id == MAIN_MENU_LAUNCH || id == MAIN_MENU_LAND) {
    CWorld* world = GetWorld();
    // Uses the same tests as OnCommand, so a grey text and a dead click go together.
    const bool can = world && (id == MAIN_MENU_LAUNCH ? world->CanLaunchAircraft() : world->CanLandAircraft());
    if (const char* text = GetString(id == MAIN_MENU_LAUNCH ? kLaunchString : kLandString))
      control->DrawTextF(12, 6, kLayer, !can ? kGrey : hovered ? kLit : kWhite, kShadow, "%s", text);
  } else if (id == MAIN_MENU_GOLD) {
    FontScope font(kScreenFont);
    CPlayerData* party = GetParty();
    control->DrawTextF(0, 0, kLayer, kWhite, kShadow, "Gold  %d", party ? party->GetGold() : 0);
  } else if (id == MAIN_MENU_TIME) {
    FontScope font(kScreenFont);
    CWorld* world = GetWorld();
    const int32_t t = world ? world->m_clockSeconds : 0;
    // Hours, minutes and seconds come from one count: 3725 gives 3725 / 3600 = 1, 125 / 60 = 2 and
    // a rest of 5, shown as 01:02:05.
    control->DrawTextF(0, 0, kLayer, kWhite, kShadow, "Time  %02d:%02d:%02d", t / 3600, t % 3600 / 60, t % 60);
  }
}

// The slot under the pointer is found with the menu's current page, so the page shown at the drop
// decides. Every path returns true, also when nothing was swapped.
bool CPartyDropTarget::OnDrop(uintptr_t slot) {
  auto* menu = dynamic_cast<CMainMenu*>(m_parent);
  CPlayerData* party = GetParty();
  const InputState* input = GetWindowInput();
  if (!menu || !party || !input) return true;
  const int32_t from = static_cast<int32_t>(slot);
  const int32_t target = menu->HitPartyRow(input->x, input->y);
  // A drop between the rows leaves the party as it was.
  if (target == -1) return true;
  party->SwapPartySlots(from, target);
  // The swap is made first and then judged by its outcome; repeating it with the same two slots
  // undoes it.
  if (party->GetLeader() == -1) {
    // Slots 0 to 2 travel: one of them must hold somebody.
    party->SwapPartySlots(from, target);
    ShowMessageBox(GetString(kNoLeaderString), 120, kWhite, kShadow, kCentred);
  }
  return true;
}
