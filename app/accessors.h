// The game's lookups in the interface's tables: the program's, since the
// model below the interface knows neither table.
#pragma once
#include <cstdint>

struct MessageRecord;
struct MenuTemplate;

// The message of "setting\message.ini" with that number, or null.
const MessageRecord* FindMessage(int32_t sequence);
// The MENU template of "setting\control.ini" with that layout id, or null.
const MenuTemplate* FindMenuTemplate(int32_t id);
