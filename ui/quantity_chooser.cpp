/*
 * Lets the player pick a quantity up to a maximum and hands the result to the shop screen: mode 1
 * buys, any other mode sells. Once the dialog has a scroll bar, the bar holds the working
 * quantity: Update copies its position back, and the commands that raise or lower the quantity
 * push their change into it. Price and total are worked out from the shop's price each time they
 * are needed. Confirming closes the dialog before it calls the shop.
 */
#include "ui/quantity_chooser.h"

#include <algorithm>
#include <cstdio>

#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/font_manager.h"
#include "game/items.h"
#include "game/player_data.h"
#include "ui/shop_screen.h"
#include "ui/text_util.h"

namespace {
constexpr int32_t kLayer = 2400;
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kShadow = 0x2104;

// A null string becomes an empty one because the results are also printed through %s, which does
// not allow null.
const char* game_string(int32_t i) {
  const char* s = GetString(i);
  return s ? s : "";
}
}  // namespace

bool CQuantityDialog::CreateFromTemplate(CWindow* parentWindow, int32_t layoutId) {
  CFormDialog::CreateFromTemplate(parentWindow, layoutId);
  // Null when the parent is not a shop screen; prices then count as 0 and confirming does nothing.
  m_shop = dynamic_cast<CShopScreen*>(parentWindow);
  int32_t x, y, w, h;
  for (int32_t id = 1700; id <= 1730; ++id)
    if (GetFormControlRect(layoutId, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  if (GetFormControlRect(layoutId, 1731, &x, &y, &w, &h)) {
    m_bar = new CScrollBarWidget(x, y, w, h, 1);
    m_bar->SetImages("menu\\scrollh1a", "menu\\scrollh1a", "menu\\scrollh2a", "menu\\scrollh2a",
                     "menu\\scrollhframe", "menu\\scrollhthumb");
    m_bar->SetButtonSize(24);
    AddChild(m_bar, 0, 0);
  }
  UpdateBar();
  return true;
}

// Works before or after the controls exist, because CreateFromTemplate ends in UpdateBar too.
void CQuantityDialog::Setup(int32_t mode, int32_t item, int32_t value, int32_t maximum) {
  m_mode = mode;
  m_item = item;
  m_value = value;
  m_maximum = maximum;
  m_quantity = 1;
  UpdateBar();
}

void CQuantityDialog::UpdateBar() {
  if (!m_bar) return;
  // In both branches the first argument exceeds the second by the maximum less one, the zero-based
  // position of the largest quantity: a maximum of 5 passes 5 and 1, a maximum of 30 passes 54 and
  // 25.
  if (m_maximum <= 5)
    m_bar->SetRange(m_maximum, 1, m_quantity - 1);
  else
    m_bar->SetRange(m_maximum + 24, 25, m_quantity - 1);
}

void CQuantityDialog::Update() {
  // The bar's position overwrites the quantity, so code that changes m_quantity must call
  // UpdateBar or the change is lost here.
  if (m_bar) m_quantity = m_bar->GetPos() + 1;
  CFormDialog::Update();
}

int64_t CQuantityDialog::GetTotal() const {
  const int32_t price = m_shop ? m_shop->GetPrice(m_item, m_mode) : 0;
  // Widened before multiplying: 50000 times 50000 is 2500000000, too large for 32 bits.
  return static_cast<int64_t>(price) * m_quantity;
}

void CQuantityDialog::OnCommand(int32_t id) {
  switch (id) {
    case 1701:
      m_quantity = std::min(m_quantity + 1, m_maximum);
      UpdateBar();
      break;
    case 1702:
      // The upper limit is applied last, so a maximum of 0 gives 0 rather than 1.
      m_quantity = std::min(std::max(m_quantity - 1, 1), m_maximum);
      UpdateBar();
      break;
    case 1704: {
      // Nothing to deal with: a stale row can leave none to sell.
      if (!m_shop || m_maximum < 1 || m_quantity < 1) return;
      if (m_mode == 1) {
        const int64_t total = static_cast<int64_t>(m_shop->GetPrice(m_item, 1)) * m_quantity;
        const int32_t gold = g_playerData ? g_playerData->GetGold() : 0;
        if (total <= 0 || total > gold) return;
        CShopScreen* shop = m_shop;
        // Copied first, so that nothing after Cancel reads from this dialog.
        const int32_t item = m_item, quantity = m_quantity;
        Cancel();
        shop->Buy(item, quantity);
      } else {
        CShopScreen* shop = m_shop;
        const int32_t item = m_item, value = m_value, quantity = m_quantity;
        Cancel();
        shop->Sell(item, value, quantity);
      }
      break;
    }
    case 1705: Cancel(); break;
    default: break;
  }
}

void CQuantityDialog::OnDrawControl(CFormButton* button, int32_t id) {
  CFontManager* fonts = GetFontManager();
  if (fonts) {
    fonts->PushFont();
    fonts->SelectFont(4);
  }
  const int32_t gold = g_playerData ? g_playerData->GetGold() : 0;
  const int32_t price = m_shop ? m_shop->GetPrice(m_item, m_mode) : 0;
  const int64_t total = static_cast<int64_t>(price) * m_quantity;
  const bool buying = m_mode == 1;
  char line[64];
  switch (id) {
    case 1700: {
      const char* name = GetItemName(m_item);
      std::snprintf(line, sizeof line, "%-12s x%2d", (name && *name) ? name : game_string(0), m_quantity);
      button->DrawText(line, 18, 0, kLayer, kWhite, kShadow);
      char icon[32];
      // Icon 7 gives "icon\icon07s".
      std::snprintf(icon, sizeof icon, "icon\\icon%02ds", GetItemIcon(m_item));
      button->DrawShape(7, 7, shape_load(icon), kLayer);
      break;
    }
    case 1701: button->DrawShape(0, 0, shape_load("menu\\scrollv1a"), kLayer); break;
    case 1702: button->DrawShape(0, 0, shape_load("menu\\scrollv2a"), kLayer); break;
    case 1703: {
      const uint16_t colour = (buying && gold < total) ? kGrey : kWhite;
      std::snprintf(line, sizeof line, "%s %8d", game_string(87), price);
      button->DrawText(line, 0, 0, kLayer, colour, kShadow);
      std::snprintf(line, sizeof line, "%s %8lld", game_string(88), static_cast<long long>(total));
      button->DrawText(line, 0, 20, kLayer, colour, kShadow);
      break;
    }
    case 1704: {
      // The same test that makes command 1704 refuse a purchase: price 120 times 3 is 360, so 300
      // gold turns it grey. A total of 0 greys this text but not the price lines.
      const uint16_t colour = (buying && (total <= 0 || total > gold)) ? kGrey : kWhite;
      button->DrawText(game_string(buying ? 85 : 86), 0, 0, kLayer, colour, kShadow);
      break;
    }
    case 1705: button->DrawText(game_string(buying ? 105 : 106), 0, 0, kLayer, kWhite, kShadow); break;
    default: break;
  }
  // Each case has to leave the switch by break; a return would skip this and leave the font
  // pushed.
  if (fonts) fonts->PopFont();
}
