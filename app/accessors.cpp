/*
 * Each lookup goes to its global table, and answers null while that table does not exist.
 */
#include "app/accessors.h"

#include "ui/menu_manager.h"
#include "ui/message_table.h"

const MessageRecord* FindMessage(int32_t s) { return g_messageTable ? g_messageTable->Find(s) : nullptr; }
const MenuTemplate* FindMenuTemplate(int32_t id) { return g_menuManager ? g_menuManager->FindMenuTemplate(id) : nullptr; }
