// The settings dialog as its template gives it: control ids, Big5 texts and
// places in dialog units (a quarter of the dialog font's mean character width
// across, an eighth of its height down).
#pragma once
#include <cstdint>

enum : int {
  IDC_RUN_OK = 1,  // "結束": saves and closes
  IDC_SOFTWARE_3D = 1002,
  IDC_ACCELERATOR = 1003,
  IDC_DEVICE_LIST = 1004,
  IDC_PICTURE = 1007,
  IDC_RUN_GAME = 1008,
};

struct DialogRect {
  int x, y, width, height;
};

enum class DialogControlKind { Frame, GroupBox, FirstRadio, Radio, DropDownList, DefaultButton, Button };

struct DialogControl {
  int id;  // 0 for the group box, which has none
  DialogControlKind kind;
  const char* text;  // Big5; null when the control has none
  DialogRect place;
};

// Selvaris設定程式
inline constexpr char kDialogCaption[] = "Selvaris\xb3\x5d\xa9\x77\xb5\x7b\xa6\xa1";
inline constexpr DialogRect kDialogPlace = {0, 0, 186, 191};
inline constexpr int kDialogFontPoints = 9;
// A 9-point dialog font at 96 dots an inch: 6 pixels mean width, 12 high.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 12;

inline constexpr DialogControl kDialogControls[] = {
    {IDC_PICTURE, DialogControlKind::Frame, nullptr, {7, 7, 172, 69}},
    {0, DialogControlKind::GroupBox, "\xbf\xef\xbe\xdc \xa5\x5b\xb3\x74\xa5\x64",  // 選擇 加速卡
     {7, 80, 172, 80}},
    {IDC_SOFTWARE_3D, DialogControlKind::FirstRadio,
     "\xa8\xcf\xa5\xce\xb3\x6e\xc5\xe9\xa2\xb2\xa2\xd2",  // 使用軟體３Ｄ
     {20, 96, 132, 10}},
    {IDC_ACCELERATOR, DialogControlKind::Radio,
     "\xa8\xcf\xa5\xce\xa2\xb2\xa2\xd2\xa5\x5b\xb3\x74\xa5\x64",  // 使用３Ｄ加速卡
     {20, 112, 136, 10}},
    {IDC_DEVICE_LIST, DialogControlKind::DropDownList, nullptr, {20, 128, 144, 40}},
    {IDC_RUN_GAME, DialogControlKind::DefaultButton, "\xb0\xf5\xa6\xe6" "Selvaris",  // 執行Selvaris
     {8, 170, 107, 14}},
    {IDC_RUN_OK, DialogControlKind::Button, "\xb5\xb2\xa7\xf4",  // 結束
     {130, 170, 50, 14}},
};

const DialogControl* FindDialogControl(int id);

inline int DialogUnitsToPixelsX(int units) { return units * kDialogBaseUnitX / 4; }
inline int DialogUnitsToPixelsY(int units) { return units * kDialogBaseUnitY / 8; }
