/*
 * Checks the writers of the game's INI texts, first from filled structures and then from UTF-8
 * source text. Both routes must end lines with CR LF and store a blank inside a text as byte 0x1E.
 * The source route also converts characters to Big5 and names the line it refuses.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/settingmake/settingmake.h"

namespace {

TEST(SettingMake, ControlIniSectionsWithCrLfAndBlanksInTextsAsByte30) {
  settingmake::ControlIni ini;
  ini.includes = {"a.h"};
  settingmake::Menu m;
  m.id = "13";
  m.range = {{1, 2, 3, 4}};
  m.fill = {{255, 128, 0}};
  settingmake::Control c;
  c.id = "5";
  c.text = "Go on";
  // Only x2 is set among the coordinates, so the 10 shows its place as the fourth number of the
  // item; fields left alone come out as 0.
  c.x2 = 10;
  c.sound = "Menu1";
  c.action = "2";
  c.actionArg = 7;
  m.controls = {c};
  ini.menus = {m};
  ini.icons = {{3, 1, 2, 3, 4}};
  const std::string out = settingmake::control_ini(ini);
  EXPECT_EQ(out,
            "#include a.h\r\n"
            "[MENU]\r\nID = 13\r\nRange = 1, 2, 3, 4\r\nFill = 255, 128, 0\r\n"
            "Item = 5,\"Go\x1eon\",0,0,0,10,0,0,0,0,$Menu1,@2,7\r\n\r\n"
            "[ICON]\r\nID = 3\r\nNormal = 1\r\nFocus = 2\r\nDown = 3\r\nDisable = 4\r\n\r\n");
}

TEST(SettingMake, StringsAndMessages) {
  // Max is the number passed in, not the count of strings, and the unused index 1 gets no line.
  EXPECT_EQ(settingmake::strings_ini(3, {{0, "a b"}, {2, "c"}}),
            "[MISC]\r\nMax = 3\r\nString = 0,a\x1e" "b\r\nString = 2,c\r\n");
  settingmake::Message m;
  m.sequence = 7;
  m.face = 2;
  m.text = "Hi";
  m.options = {{8, "Yes"}};
  EXPECT_EQ(settingmake::message_ini({m}),
            "[MSG]\r\nSequence = 7\r\nFace = 2\r\nMsg = Hi\r\nOptionNum = 1\r\nOption1 = 8\r\nOptionMsg1 = Yes\r\n\r\n");
}

TEST(SettingMake, SourcesBecomeBig5FilesWithCrLf) {
  std::string out, error;
  // U+4E00 is Big5 A440.
  ASSERT_TRUE(settingmake::from_source(settingmake::Kind::STRINGS, "# texts\nMax 4\n1 \xe4\xb8\x80 x\n", &out, &error));
  EXPECT_EQ(out, "[MISC]\r\nMax = 4\r\nString = 1,\xa4\x40\x1ex\r\n");
  // Only the blank inside the quotes changes; those around the equals sign stay.
  ASSERT_TRUE(settingmake::from_source(settingmake::Kind::CONTROL, "[MENU]\nItem = 1,\"a b\",0\n", &out, &error));
  EXPECT_EQ(out, "[MENU]\r\nItem = 1,\"a\x1e" "b\",0\r\n");
  // The input mixes CR LF and bare LF, and neither may end up with a doubled CR.
  ASSERT_TRUE(settingmake::from_source(settingmake::Kind::MESSAGE, "[MSG]\r\nMsg = \xe4\xb8\x80\n", &out, &error));
  EXPECT_EQ(out, "[MSG]\r\nMsg = \xa4\x40\r\n");
  EXPECT_FALSE(settingmake::from_source(settingmake::Kind::STRINGS, "text without number\n", &out, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
