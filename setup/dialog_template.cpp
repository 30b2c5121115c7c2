/*
 * Finds a control's template entry by id; id 0 finds nothing, as it marks a control without one.
 */
#include "setup/dialog_template.h"

const DialogControl* FindDialogControl(int id) {
  for (const DialogControl& c : kDialogControls)
    if (c.id == id && id != 0) return &c;
  return nullptr;
}
