/*
 * Drives a dialogue window one update at a time and checks the text it shows, its state, and its
 * effect on menus, roles and script calls. The fixture writes the setting files, loads them and
 * hangs the role and message tables on globals, so messages have to be loaded before a window is
 * opened. Step gives one input state to the menus and then to the window, which lets the tests
 * count updates exactly. A typical run opens a message, unfolds the frame, and steps until the
 * page is full, typed out or waiting for a choice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/draw/dlist.h"
#include "engine/font/font.h"
#include "engine/input/input.h"
#include "game/accessors.h"
#include "game/roles.h"
#include "tests/ui/menu_test_util.h"
#include "ui/dialogue_window.h"
#include "ui/message_table.h"

namespace {

using namespace ui_input;
using settingmake::Message;

// Item rectangles are relative to the frame, so the text at item y 30 is drawn at screen y 300 +
// 30 = 330.
constexpr int32_t kFrameTop = 300;
constexpr int32_t kTextX = 120, kTextY = 30;

class Dialogue : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    settingmake::ControlIni ini;
    // Item 6 is the text area: 64 pixels high gives 4 lines of 16, and 320 wide would give 40
    // columns of 8. Without a face the window adds 140 pixels, and 460 / 8 leaves 57 whole
    // columns.
    ini.menus.push_back(menu_template(4, {0, kFrameTop, 639, 479}, "0x1",
                                      {item_control(1, 10, 10, 109, 109), item_control(2, 0, 0, 9, 9, "v"),
                                       item_control(3, 120, 5, 300, 20), item_control(6, kTextX, kTextY, 439, 93),
                                       item_control(404, 0, 0, 0, 0, "o"), item_control(405, 0, 0, 0, 0, "o"),
                                       item_control(406, 0, 0, 0, 0, "o"), item_control(407, 0, 0, 0, 0, "o")}));
    // An empty template, used to put a second modal menu over the dialogue.
    ini.menus.push_back(menu_template(9, {0, 0, 10, 10}, "0x1", {}));
    LoadControls(ini);
    WriteRoles(100);
    layout_.delay = 6;
    ClearScanCodes();
  }
  void TearDown() override {
    // The window is destroyed first, while the menus and tables it was opened on still exist. The
    // globals are cleared before roles_ frees the table one of them points to.
    window_.reset();
    g_messageTable = nullptr;
    g_roleTable = nullptr;
    roles_.reset();
    ClearScanCodes();
    UiFixture::TearDown();
  }
  void WriteRoles(int message) {
    // Role 2 points at message 5, which no test loads: a role whose current message is missing.
    dir_.write("setting/roles.ini", "[ROLE]\r\nSequence = 1\r\nName = Elder\r\nMessage = " + std::to_string(message) +
                                        "\r\n[ROLE]\r\nSequence = 2\r\nName = Plain\r\nMessage = 5\r\n");
    auto roles = std::make_unique<CRoleTable>();
    ASSERT_TRUE(roles->Load("setting\\roles.ini"));
    g_roleTable = roles.get();
    // The move frees the table of an earlier call together with its records; the global already
    // points at the new one by then. Pointers got from FindRole do not survive a second call.
    roles_ = std::move(roles);
  }
  void LoadMessages(const std::vector<Message>& messages) {
    dir_.write("setting/message.ini", settingmake::message_ini(messages));
    ASSERT_TRUE(messages_.Load("setting\\message.ini"));
    g_messageTable = &messages_;
  }
  // In the text a backslash followed by n is the line break of the message file, hence the doubled
  // backslashes in the tests. A message with end 1 is the last one; next names the message that
  // follows.
  static Message Msg(int seq, const std::string& text, int next = 0, int end = 0, int face = 1) {
    Message m;
    m.sequence = seq;
    m.text = text;
    m.next = next;
    m.end = end;
    m.face = face;
    m.name = "Elder";
    return m;
  }
  // One update as the game-play process runs it: the menus first, then the
  // dialogue; the pressed keys last one update.
  int32_t Step(const InputState& s) {
    menus_->DispatchInput(s.x, s.y, &s);
    const int32_t r = window_->OnInput(&s);
    ClearScanCodes();
    return r;
  }
  // Opens message n and runs the updates until typing starts.
  void OpenAndUnfold(int32_t n, const RoleRecord* role = nullptr) {
    window_ = std::make_unique<CDialogueWindow>();
    ASSERT_TRUE(window_->Open(role, n, &layout_));
    Unfold();
  }
  void Unfold() {
    // The phase is 20 on opening and 0 once the frame is fully out. The cap of 100 keeps a phase
    // that never gets there from hanging the test; the assertion below reports it.
    for (int i = 0; i < 100 && window_->GetPhase() != 0; ++i) Step(At(0, 0));
    ASSERT_EQ(window_->GetPhase(), 0);
  }
  // Updates until the state is reached (at most limit): how many it took.
  int UntilState(int32_t state, int limit = 2000) {
    // Nothing fails here if the state is never reached: the loop stops at the limit, and the
    // caller's next check has to notice.
    int n = 0;
    while (window_->GetState() != state && n < limit) {
      Step(At(0, 0));
      ++n;
    }
    return n;
  }
  CMenu* Frame() { return menus_->GetMenu(window_->GetFrameNumber()); }
  void Click(int32_t x, int32_t y) {
    // A menu item gets the hover, the press and the release in three separate updates.
    Step(At(x, y));
    Step(LeftPress(x, y));
    Step(At(x, y));
  }

  std::unique_ptr<CRoleTable> roles_;
  CMessageTable messages_;
  DialogueLayout layout_;
  std::unique_ptr<CDialogueWindow> window_;
};

// Open fails for an unknown message and OpenRole for an unknown role, but a known role gives true
// even without its message. True from OpenRole therefore does not prove that a dialogue is up;
// IsOpen does.
TEST_F(Dialogue, AMessageThatDoesNotExistOpensNothing) {
  LoadMessages({Msg(1, "Hi")});
  CDialogueWindow w;
  EXPECT_FALSE(w.Open(nullptr, 2, &layout_));
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(w.GetFrameNumber(), 0);
  EXPECT_TRUE(menus_->GetFocusStack().empty());
  EXPECT_FALSE(w.OpenRole(9, &layout_));
  // A role whose current message is missing: true, and still nothing open.
  EXPECT_TRUE(w.OpenRole(2, &layout_));
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(w.OnInput(nullptr), 1);
}

TEST_F(Dialogue, TheFrameUnfoldsThenTheTextTypesAtItsDelay) {
  // The literal is split because a hex escape takes as many hex digits as follow, and "ab" would
  // be read as two more of them.
  LoadMessages({Msg(1, "\xA4\x40" "ab")});
  window_ = std::make_unique<CDialogueWindow>();
  ASSERT_TRUE(window_->Open(nullptr, 1, &layout_));
  EXPECT_TRUE(window_->IsOpen());
  EXPECT_EQ(window_->GetPhase(), 20);
  CMenu* frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetKind(), MENU_MODAL);
  EXPECT_EQ(frame->GetItemState(DLG_ITEM_NAME), MI_HIDDEN);
  int walks = 0;
  while (window_->GetPhase() != 0 && walks < 100) {
    Step(At(0, 0));
    ++walks;
  }
  EXPECT_EQ(walks, 22);  // 319 pixels at 15 a walk; that update types the first character
  EXPECT_EQ(frame->GetItemState(DLG_ITEM_NAME), MI_DISABLED);
  EXPECT_EQ(window_->GetLinesPerPage(), 4);
  EXPECT_EQ(window_->GetColumnsPerLine(), 57);  // the role has no face: 140 wider
  // A two-byte character every 6 updates, a one-byte one every 3.
  std::vector<size_t> lengths;
  // The two-byte character came with the last unfolding step. Its wait of 6 puts "a" in at the
  // sixth step here, and a wait of 3 puts "b" in at the ninth, so the lengths change from 2 to 3
  // to 4 there.
  for (int i = 0; i < 13; ++i) {
    Step(At(0, 0));
    lengths.push_back(strlen(window_->GetPageLine(0)));
  }
  EXPECT_EQ(lengths, (std::vector<size_t>{2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4}));
  EXPECT_EQ(window_->GetState(), DLG_TYPED);
}

TEST_F(Dialogue, AFullPageWaitsThenNewLinesScrollIn) {
  LoadMessages({Msg(1, "L1\\nL2\\nL3\\nL4\\nL5\\nL6")});
  layout_.delay = 2;
  OpenAndUnfold(1);
  UntilState(DLG_PAGE_FULL);
  EXPECT_STREQ(window_->GetPageLine(0), "L1");
  EXPECT_STREQ(window_->GetPageLine(3), "L4");
  EXPECT_EQ(Frame()->GetItemState(DLG_ITEM_CONTINUE), MI_NORMAL);  // the continue mark shows
  for (int i = 0; i < 10; ++i) Step(At(0, 0));
  EXPECT_EQ(window_->GetState(), DLG_PAGE_FULL);  // waiting
  PressScanCode(KEY_SPACE);
  Step(At(0, 0));
  EXPECT_EQ(window_->GetState(), DLG_TYPING);
  EXPECT_EQ(Frame()->GetItemState(DLG_ITEM_CONTINUE), MI_HIDDEN);
  // One more update scrolls the page up by a single line and types the first character of L5 into
  // the freed bottom line.
  Step(At(0, 0));
  EXPECT_STREQ(window_->GetPageLine(0), "L2");
  EXPECT_STREQ(window_->GetPageLine(2), "L4");
  EXPECT_STREQ(window_->GetPageLine(3), "L");
  // No key is pressed on the way, so L5 and L6 scroll in one after the other without a second
  // wait.
  UntilState(DLG_TYPED);
  EXPECT_STREQ(window_->GetPageLine(0), "L3");
  EXPECT_STREQ(window_->GetPageLine(3), "L6");
  // The pair breaks the line; a lone backslash is shown.
}

TEST_F(Dialogue, ABig5CharacterThatWouldOverflowMovesWholeAndALoneBackslashShows) {
  std::string text(56, 'a');  // of 57 columns
  // The two-byte character would need columns 57 and 58 of 57, so it goes to the next line
  // undivided. The backslash before x is no line break and is typed as it is.
  text += "\xA4\x40" "\\x";
  LoadMessages({Msg(1, text)});
  layout_.delay = 0;
  OpenAndUnfold(1);
  UntilState(DLG_TYPED);
  EXPECT_EQ(strlen(window_->GetPageLine(0)), 56u);
  EXPECT_STREQ(window_->GetPageLine(1), "\xA4\x40" "\\x");
}

TEST_F(Dialogue, ARightClickTypesFourCharactersAnUpdateUntilThePageIsFull) {
  LoadMessages({Msg(1, "abcdefghij\\n2\\n3\\n4\\nnext page")});
  OpenAndUnfold(1);
  Step(RightPress(5, 5));
  EXPECT_EQ(window_->GetCharsPerStep(), 4);
  EXPECT_STREQ(window_->GetPageLine(0), "abcde");  // "a" came with the unfolding
  Step(At(5, 5));
  EXPECT_STREQ(window_->GetPageLine(0), "abcdefghi");
  // Ten updates are enough only at the fast rate: j, 2, 3 and 4 alone would need about twelve at 3
  // updates each.
  UntilState(DLG_PAGE_FULL, 10);
  ASSERT_EQ(window_->GetState(), DLG_PAGE_FULL);
  Step(LeftPress(5, 5));  // continue: normal speed again
  EXPECT_EQ(window_->GetCharsPerStep(), 1);
  const int updates = UntilState(DLG_TYPED);
  // Nine characters have eight gaps of 3 updates, 24 in all; at four characters an update they
  // would take about three updates.
  EXPECT_GT(updates, 9 * 3 - 3);  // nine one-byte characters at 3 updates each
}

TEST_F(Dialogue, ThreePagesWithAnOptionRunTheScriptHooksAndMoveTheRole) {
  // Role 1 starts at message 100. A message's script runs under its own name when the message
  // starts, with "End" added when it is left, and with "Option" added when an option is chosen.
  Message first = Msg(100, "Page one", 101);
  first.script = "Elder";
  Message second = Msg(101, "Page two", 0, 0);
  second.script = "Ask";
  second.options = {{200, "Yes"}, {300, "No"}};
  Message yes = Msg(200, "Fine", 0, 1), no = Msg(300, "Pity", 0, 1);
  no.script = "Bye";
  LoadMessages({first, second, yes, no});
  layout_.delay = 0;
  window_ = std::make_unique<CDialogueWindow>();
  ASSERT_TRUE(window_->OpenRole(1, &layout_));
  EXPECT_EQ(window_->GetRoleId(), 1);
  Unfold();
  ASSERT_EQ(services_->scripts.size(), 1u);
  EXPECT_EQ(services_->scripts[0].name, "Elder");
  UntilState(DLG_TYPED);
  PressScanCode(KEY_ESC);
  EXPECT_EQ(Step(At(0, 0)), 1);  // on to the next message
  EXPECT_EQ(services_->scripts[1].name, "ElderEnd");
  EXPECT_EQ(services_->scripts[2].name, "Ask");
  EXPECT_EQ(FindRole(1)->Message, 101);
  EXPECT_EQ(window_->GetMessageNumber(), 101);
  // A message with options ends up choosing instead of typed, so waiting for DLG_TYPED here would
  // run to the limit.
  UntilState(DLG_CHOOSING);
  CMenu* frame = Frame();
  MenuItem* option = frame->GetItem(DLG_ITEM_OPTION + 1);
  ASSERT_NE(option, nullptr);
  EXPECT_STREQ(option->text, "2. No");
  EXPECT_EQ(option->x1, kTextX);
  // "Page two" takes the first line, option 0 the second and option 1 the third. The width is the
  // five characters of "2. No" at 8 pixels each.
  EXPECT_EQ(option->y1, kTextY + 2 * 16);  // two lines below the first typed line
  EXPECT_EQ(option->x2, kTextX + 5 * 8);
  EXPECT_EQ(option->y2, kTextY + 3 * 16 - 1);
  EXPECT_EQ(frame->GetItemState(DLG_ITEM_OPTION + 2), MI_HIDDEN);
  // Esc and clicks elsewhere do nothing while the options wait.
  PressScanCode(KEY_ESC);
  Step(At(0, 0));
  EXPECT_EQ(window_->GetState(), DLG_CHOOSING);
  // The option's rectangle is relative to the frame, so the click adds the frame's top to reach
  // the screen position.
  Click(kTextX + 4, kFrameTop + option->y1 + 4);
  ASSERT_GE(services_->scripts.size(), 5u);
  EXPECT_EQ(services_->scripts[3].name, "AskOption");
  // The script gets the option's index from 0, although the label on screen counts from 1.
  EXPECT_EQ(services_->scripts[3].args, std::vector<int32_t>{1});
  EXPECT_EQ(services_->scripts[4].name, "Bye");
  EXPECT_EQ(FindRole(1)->Message, 300);
  EXPECT_EQ(window_->GetMessageNumber(), 300);
  EXPECT_EQ(frame->GetItemState(DLG_ITEM_OPTION + 1), MI_HIDDEN);
  UntilState(DLG_TYPED);
  PressScanCode(KEY_SPACE);
  Step(At(0, 0));
  EXPECT_FALSE(window_->IsOpen());  // a waiting script resumes now
  EXPECT_EQ(services_->scripts.back().name, "ByeEnd");
  EXPECT_EQ(services_->facingsRestored, std::vector<int32_t>{1});
  EXPECT_EQ(services_->voiceStops, 1);
  EXPECT_EQ(window_->GetRoleId(), 0);
  EXPECT_EQ(FindRole(1)->Message, 0);  // the last message's next
  // The frame folds, then it is closed and the font is back.
  for (int i = 0; i < 100 && window_->GetFrameNumber(); ++i) Step(At(0, 0));
  EXPECT_EQ(window_->GetFrameNumber(), 0);
  EXPECT_TRUE(menus_->GetFocusStack().empty());
  EXPECT_EQ(window_->GetPhase(), 0);
}

TEST_F(Dialogue, AnOptionOfAnEndingMessageClosesAtTheNextUpdate) {
  Message ask = Msg(1, "Q", 0, 1);
  ask.script = "Q";
  ask.options = {{2, "A"}};
  LoadMessages({ask, Msg(2, "never")});
  layout_.delay = 0;
  OpenAndUnfold(1, FindRole(1));
  UntilState(DLG_CHOOSING);
  // The choice is made outside an update, so the state in between can be seen: the role already
  // points at message 2, but the window stays open until the next OnInput. Message 2 is not shown.
  window_->ChooseOption(0);
  EXPECT_EQ(window_->GetState(), DLG_END_CHOSEN);
  EXPECT_EQ(FindRole(1)->Message, 2);
  EXPECT_TRUE(window_->IsOpen());
  Step(At(0, 0));
  EXPECT_FALSE(window_->IsOpen());
}

TEST_F(Dialogue, WithoutAFaceTheTextIsWiderAndTheContinueMarkMoves) {
  LoadMessages({Msg(1, "x"), Msg(2, "y")});
  std::vector<ShapeRecord*> shapes = MakeShapes({{"face", 100, 100}});
  layout_.delay = 0;
  OpenAndUnfold(1);
  EXPECT_EQ(window_->GetTextRight(), 439 + 140);
  EXPECT_EQ(window_->GetColumnsPerLine(), 57);
  UntilState(DLG_TYPED);
  EXPECT_EQ(Frame()->GetItem(DLG_ITEM_CONTINUE)->x1, 620);
  // No role is passed to the second Open, yet role 1's face narrows the text: the face is found
  // through the message, not through the role argument.
  FindRole(1)->face = shapes[0];
  OpenAndUnfold(2);
  EXPECT_EQ(window_->GetTextRight(), 439);
  UntilState(DLG_TYPED);
  EXPECT_EQ(Frame()->GetItem(DLG_ITEM_CONTINUE)->x1, 460);
  dlist_reset();
  window_->Draw();
  bool face = false;
  // The face belongs at item 1's corner, (10, 10) inside the frame.
  for (const QueuedDraw& d : queued_draws(2400, 2400)) face |= d.x == 10 && d.y == kFrameTop + 10;
  EXPECT_TRUE(face);
  FindRole(1)->face = nullptr;
}

TEST_F(Dialogue, TheCapacityStaysWithinThePage) {
  std::string text;
  // The spacings shrink a cell to 1 by 1 pixel, so 460 columns and 64 lines would fit, but the
  // window holds them to 255 and 5. 127 characters fill 254 bytes; the 128th would need bytes 255
  // and 256. With c, d and e the page is full and f has to wait.
  for (int i = 0; i < 128; ++i) text += "\xA4\x40";  // the 128th goes to the next line
  text += "\\nc\\nd\\ne\\nf";
  LoadMessages({Msg(1, text)});
  layout_.delay = 0;
  layout_.charSpacing = -7;
  layout_.lineSpacing = -15;
  OpenAndUnfold(1);
  EXPECT_EQ(window_->GetLinesPerPage(), 5);
  EXPECT_EQ(window_->GetColumnsPerLine(), 255);
  UntilState(DLG_PAGE_FULL);
  EXPECT_EQ(strlen(window_->GetPageLine(0)), 254u);
  EXPECT_STREQ(window_->GetPageLine(1), "\xA4\x40");
  EXPECT_STREQ(window_->GetPageLine(4), "e");
  dlist_reset();
  window_->Draw();
}

TEST_F(Dialogue, NewCharactersBrightenInAndDrawWithShadows) {
  LoadMessages({Msg(1, "ab")});
  layout_.delay = 0;
  OpenAndUnfold(1);
  UntilState(DLG_TYPED);
  dlist_reset();
  window_->Draw();
  // Shaded glyphs carry their colour at the shade level.
  auto texts = queued_draws(2404, 2404);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].x, kTextX);
  EXPECT_EQ(texts[0].y, kFrameTop + kTextY);
  EXPECT_EQ(texts[1].x, kTextX + 8);
  // Even "a", the older of the two, has not reached full brightness yet.
  EXPECT_LT(texts[0].shade, 32);
  // Each character has its shadow one layer below its glyph.
  EXPECT_EQ(queued_draws(2403, 2403).size(), 2u);
  for (int i = 0; i < 30; ++i) Step(At(0, 0));
  dlist_reset();
  window_->Draw();
  ASSERT_EQ(queued_glyphs(2404, 0xFFFF).size(), 2u);  // plain from now on
}

TEST_F(Dialogue, TypingStopsUnderAnotherModalMenu) {
  LoadMessages({Msg(1, "abcdef")});
  layout_.delay = 0;
  OpenAndUnfold(1);
  // While the other modal menu is up the updates still return 1, but the text stands still. After
  // it closes, typing goes on from the same place with the very next update.
  const int32_t other = menus_->CreateMenu(9, MENU_MODAL, nullptr, 0, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Step(At(0, 0)), 1);
  EXPECT_STREQ(window_->GetPageLine(0), "a");  // typed with the unfolding
  menus_->CloseMenu(other);
  Step(At(0, 0));
  EXPECT_STREQ(window_->GetPageLine(0), "ab");
}

TEST_F(Dialogue, TheRoleIsKeptByItsNumberAcrossATableReload) {
  LoadMessages({Msg(100, "a", 101), Msg(101, "b")});
  layout_.delay = 0;
  window_ = std::make_unique<CDialogueWindow>();
  ASSERT_TRUE(window_->OpenRole(1, &layout_));
  Unfold();
  // A record pointer kept by the window would now point into freed memory. The new Message value
  // can only reach the new table if the role is looked up again by its number.
  WriteRoles(100);  // the old records are gone
  UntilState(DLG_TYPED);
  PressScanCode(KEY_SPACE);
  Step(At(0, 0));
  EXPECT_EQ(FindRole(1)->Message, 101);
}

TEST_F(Dialogue, ClosingFromOutsideAndOpeningAgainWhileTheFrameFolds) {
  LoadMessages({Msg(1, "abc"), Msg(2, "def")});
  layout_.delay = 0;
  OpenAndUnfold(1);
  const int32_t frame = window_->GetFrameNumber();
  window_->Close();
  EXPECT_FALSE(window_->IsOpen());
  // Closing turns the phase negative and IsOpen false at once, while the frame keeps its number
  // until it has folded.
  EXPECT_EQ(window_->GetPhase(), -10);
  Step(At(0, 0));
  // Opened again before the frame has folded: the same frame unfolds again.
  ASSERT_TRUE(window_->Open(nullptr, 2, &layout_));
  EXPECT_EQ(window_->GetFrameNumber(), frame);
  Unfold();
  UntilState(DLG_TYPED);
  EXPECT_STREQ(window_->GetPageLine(0), "def");
  // A load closes every menu group: the dialogue notices its frame is gone.
  menus_->CloseTopModalGroup();
  Step(At(0, 0));
  EXPECT_FALSE(window_->IsOpen());
  EXPECT_EQ(window_->GetFrameNumber(), 0);
}

}  // namespace
