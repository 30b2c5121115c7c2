// The dialogue window under the game's script machine: a script opens a
// message and waits on wait hook 1 (the window's open flag) until the window
// starts to close, and the message's hooks start script functions by name.
// The game core's own "Say" and "IsMessageOpen" commands stand here as the
// test's natives until the game-play process registers them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/ui/menu_test_util.h"
#include "ui/dialogue_window.h"
#include "ui/message_table.h"

namespace {

using namespace ui_input;

CDialogueWindow* g_window = nullptr;
DialogueLayout g_layout;
std::vector<std::string> g_trace;

int32_t dialogue_open_hook(ScriptWaitCell*, int32_t) { return g_window && g_window->IsOpen() ? 1 : 0; }

ScriptResult say(CScriptThread*, const ScriptArg* a, int32_t) {
  if (a[0].Int() != 0) g_window->Open(nullptr, a[0].Int(), &g_layout);
  scr_wait(1, 0, {});
  return ScriptResult::None();
}
ScriptResult is_open(CScriptThread*, const ScriptArg*, int32_t) { return ScriptResult::Int(g_window->IsOpen()); }
ScriptResult trace(CScriptThread*, const ScriptArg* a, int32_t) {
  g_trace.push_back(std::string(a[0].Str()) + "=" + std::to_string(a[1].Int()));
  return ScriptResult::None();
}

class DialogueScripts : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ui_set_services(nullptr);  // the game's own: script calls reach the machine
    settingmake::ControlIni ini;
    ini.menus.push_back(menu_template(4, {0, 300, 639, 479}, "0x1",
                                      {item_control(1, 0, 0, 9, 9), item_control(2, 0, 0, 9, 9, "v"),
                                       item_control(3, 0, 0, 9, 9), item_control(6, 120, 30, 439, 93),
                                       item_control(404, 0, 0, 0, 0), item_control(405, 0, 0, 0, 0),
                                       item_control(406, 0, 0, 0, 0), item_control(407, 0, 0, 0, 0)}));
    LoadControls(ini);
    settingmake::Message m;
    m.sequence = 7;
    m.text = "ab";
    m.script = "Elder";
    dir_.write("setting/message.ini", settingmake::message_ini({m}));
    ASSERT_TRUE(messages_.Load("setting\\message.ini"));
    g_messageTable = &messages_;
    window_ = std::make_unique<CDialogueWindow>();
    g_window = window_.get();
    g_trace.clear();
    g_layout = DialogueLayout{};

    script_test::files().clear();
    script_test::open_files().clear();
    scr_init();
    scr_set_open_hook(script_test::mem_open);
    scr_set_read_hook(script_test::mem_read);
    scr_set_seek_hook(script_test::mem_seek);
    scr_set_close_hook(script_test::mem_close);
    scr_register_native(25, say);
    scr_register_native(86, is_open);
    scr_register_native(300, trace);
    scr_set_wait_hook(1, dialogue_open_hook);
    script_test::files()["talk.so"] = script_test::assemble(
        ".func Talk 0\n push 7\n native 25, 1, none\n pushs \"after\"\n native 86, 0, int\n"
        " native 300, 2, none\n retv 0\n"
        ".func Elder 0\n pushs \"Elder\"\n native 86, 0, int\n native 300, 2, none\n retv 0\n"
        ".func ElderEnd 0\n pushs \"ElderEnd\"\n native 86, 0, int\n native 300, 2, none\n retv 0\n");
    ASSERT_GE(scr_load_module("talk.so"), 0);
  }
  void TearDown() override {
    scr_shutdown();
    scr_reset_file_hooks();
    for (int i : {25, 86, 300}) scr_register_native(i, nullptr);
    scr_set_wait_hook(1, nullptr);
    g_window = nullptr;
    window_.reset();
    g_messageTable = nullptr;
    UiFixture::TearDown();
  }
  // One update: scripts, menus, the dialogue.
  void Update(const InputState& s) {
    scr_tick();
    menus_->DispatchInput(s.x, s.y, &s);
    window_->OnInput(&s);
    ClearScanCodes();
  }
  CMessageTable messages_;
  std::unique_ptr<CDialogueWindow> window_;
};

TEST_F(DialogueScripts, ATalkScriptWaitsUntilTheWindowStartsToClose) {
  ASSERT_NE(scr_call_by_name(0, "Talk"), 0);
  Update(At(0, 0));
  EXPECT_TRUE(window_->IsOpen());
  for (int i = 0; i < 60 && window_->GetState() != DLG_TYPED; ++i) Update(At(0, 0));
  ASSERT_EQ(window_->GetState(), DLG_TYPED);
  // The message's script ran while the window was open; Talk still waits.
  EXPECT_EQ(g_trace, std::vector<std::string>{"Elder=1"});
  PressScanCode(KEY_SPACE);
  Update(At(0, 0));
  EXPECT_FALSE(window_->IsOpen());
  Update(At(0, 0));
  Update(At(0, 0));
  // The waiting thread resumes before the end hook queued in the same update.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"Elder=1", "after=0", "ElderEnd=0"}));
}

}  // namespace
