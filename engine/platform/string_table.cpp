/*
 * Keeps the program's fixed texts in one constant array and finds them by number with a binary
 * search. os_load_string gets its text through os_string and adds only a bounded copy, so both
 * agree on which numbers exist. The array is never written, so calls need no set-up, order or
 * lock. Texts outside ASCII are spelled as Big5 byte escapes, which keeps their bytes independent
 * of the encoding this source is saved in.
 */
#include "engine/platform/string_table.h"

#include <cstring>

namespace {
// One row of the table. The rows must stay in rising id order with no id twice, because os_string
// halves the range by comparing ids; a row put out of order could make itself or others
// unfindable. Gaps are fine: ids jump from 8 to 21, so an id is not an index, and 21 sits at index
// 8.
struct Entry {
  uint32_t id;
  // Points at a zero-terminated literal that lives as long as the process, so it can be handed out
  // without a copy or an owner. When adding escapes, note that \x takes in every hex digit that
  // follows: text 123 breaks its literal after \xdf because the D of DirectDraw would otherwise be
  // read as part of the escape.
  const char* text;
};

// Sorted by number.
const Entry kStrings[] = {
    {1, "Selvaris"},
    {2, "\xbf\xf9\xbb\x7e\xa4\xa3\xa9\xfa\xa1\x43"},  // 錯誤不明。
    {3, "\xb0\x4f\xbe\xd0\xc5\xe9\xa4\xa3\xa8\xac\xa1\x43"},  // 記憶體不足。
    {4, "\xb8\xd1\xc0\xa3\xc1\x59\xba\xde\xb2\x7a\xb6\x7d\xb1\xd2\xa5\xa2\xb1\xd1\xa1\x43"},  // 解壓縮管理開啟失敗。
    {5, "\xb6\x7d\xb1\xd2\xc0\xc9\xae\xd7\xa5\xa2\xb1\xd1\xa1\x43"},  // 開啟檔案失敗。
    {6, "\xc5\xaa\xa8\xfa\xc0\xc9\xae\xd7\xa5\xa2\xb1\xd1\xa1\x43"},  // 讀取檔案失敗。
    {7, "\xbc\x76\xb9\xb3\xb8\xd1\xc0\xa3\xbf\xf9\xbb\x7e\xa1\x43"},  // 影像解壓錯誤。
    {8, "\xb8\xea\xae\xc6\xbf\xf9\xbb\x7e\xa1\x43"},  // 資料錯誤。
    {21, "DirectX object already been initialized."},
    {22, "Surface cannot be attached."},
    {23, "BltFast cannot clip."},
    {24, "Surface cannot be detached."},
    {25, "Cannot create DC."},
    {26, "Surface cannot be duplicated."},
    {27, "Surface cannot be locked."},
    {28, "Surface page lock failure."},
    {29, "Surface page be unlocked."},
    {30, "Clip list is already monitoring an hWnd."},
    {31, "Color key not set."},
    {32, "No support is currently available."},
    {33, "DC already created."},
    {34, "DirectDraw already created."},
    {35, "Exception was encountered."},
    {36, "Exclusive mode already set."},
    {37, "Undefine error."},
    {38, "Height not align."},
    {39, "DirectDraw CooperativeLevel HWND has already been set."},
    {40, "DirectDraw CooperativeLevel HWND has been subclassed."},
    {41, "The surface cannot be restored."},
    {42, "Primary surface create don't match with the existing primary surface."},
    {43, "Incorrect CAPS."},
    {44, "DirectDraw does not support the provided clip list."},
    {45, "Invalid GUID."},
    {46, "Invalid mode."},
    {47, "Invalid object."},
    {48, "Invalid parameters."},
    {49, "Invalid pixel format."},
    {50, "Invalid position of the overlay."},
    {51, "Invalid rectangle."},
    {52, "Invalid surface type."},
    {53, "Surface is locked."},
    {54, "No 3D is present."},
    {55, "No alpha acceleration hardware is present or available."},
    {56, "No blitter hardware is present."},
    {57, "No clip list is available."},
    {58, "No clipper object is attached to the surface object."},
    {59, "No color conversion hardware is present or available."},
    {60, "Surface no color key."},
    {61, "No hardware support for the destination color key."},
    {62, "Need call the IDirectDraw::SetCooperativeLevel method."},
    {63, "No DC."},
    {64, "No DirectDraw raster operation (ROP) hardware is available."},
    {65, "Hardware-only DirectDraw object creation is not possible."},
    {66, "DirectDraw support is not possible with the current display driver."},
    {67, "Software emulation is not available."},
    {68, "Application does not have exclusive mode."},
    {69, "Flipping visible surfaces is not supported."},
    {70, "No GDI is present."},
    {71, "No HWND to process."},
    {72, "No mipmap texture mapping hardware is present or available."},
    {73, "No mirroring hardware is present or available."},
    {74, "IDirectDrawSurface::UpdateOverlay has not been called on to establish a destination."},
    {75, "No overlay hardware is present or available."},
    {76, "No palette object is attached to this surface."},
    {77, "There is no hardware support for 16- or 256-color palettes."},
    {78, "No appropriate raster operation hardware is present or available."},
    {79, "No rotation hardware is present or available."},
    {80, "No hardware support for stretching."},
    {81, "DirectDrawSurface is not using a 4-bit color palette."},
    {82, "DirectDrawSurface is not using a 4-bit color index palette."},
    {83, "DirectDrawSurface is not using an 8-bit color palette."},
    {84, "An overlay component is called for a non-overlay surface."},
    {85, "No texture mapping hardware is present or available."},
    {86, "Surface cannot be flipped."},
    {87, "The requested item was not found."},
    {88, "Not initialize."},
    {89, "Not lock."},
    {90, "No page lock."},
    {91, "The surface being used is not a palette-based surface."},
    {92, "No hardware support for vertical blank synchronized operations."},
    {93, "No hardware support for z-buffers when creating a z-buffer in display memory or when performing a z-aware blit."},
    {94, "The hardware does not support z-layering of overlays."},
    {95, "The hardware needed for the requested operation has already been allocated."},
    {96, "DirectDraw does not have enough memory to perform the operation."},
    {97, "DirectDraw does not have enough display memory to perform the operation."},
    {98, "The hardware does not support clipped overlays."},
    {99, "More than one color key active on an overlay."},
    {100, "IDirectDrawSurface::GetOverlayPosition method is called on a hidden overlay."},
    {101, "The palette is locked by another thread."},
    {102, "This process has already created a primary surface."},
    {103, "The region passed to the IDirectDrawClipper::GetClipList method is too small."},
    {104, "Attach a surface to another surface to which it is already attached."},
    {105, "Surface already dependent."},
    {106, "Surface is locked by another thread."},
    {107, "Access to the surface is refused because the surface is obscured."},
    {108, "Surface lost."},
    {109, "The requested surface is not attached."},
    {110, "The height requested by DirectDraw is too large."},
    {111, "The size requested by DirectDraw is too large."},
    {112, "The width requested by DirectDraw is too large."},
    {113, "The operation is not supported."},
    {114, "The FourCC format requested is not supported by DirectDraw."},
    {115, "The bitmask in the pixel format requested is not supported."},
    {116, "The display is currently in an unsupported mode."},
    {117, "A vertical blank is in progress."},
    {118, "The previous blit operation is incomplete."},
    {119, "This surface cannot be restored because it was created in a different mode"},
    {120, "The provided rectangle was not horizontally aligned on a required boundary"},
    {121, "\xb1\xd2\xb0\xca\xa5\xa2\xb1\xd1\xa1\x43\n\n\xb0\x4f\xbe\xd0\xc5\xe9\xa4\xa3\xa8\xac\xa1\x43"},  // 啟動失敗。\n\n記憶體不足。
    {122, "\xab\xd8\xa5\xdf\xb5\xf8\xb5\xa1\xa5\xa2\xb1\xd1\xa1\x43"},  // 建立視窗失敗。
    {123, "\xab\xd8\xa5\xdf" "DirectDraw" "\xaa\xab\xa5\xf3\xa5\xa2\xb1\xd1\xa1\x43"},  // 建立DirectDraw物件失敗。
    {124, "\xab\xd8\xa5\xdf\xa8\x74\xb2\xce\xa5\xa2\xb1\xd1\xa1\x43"},  // 建立系統失敗。
};
}  // namespace

// Returns a pointer into the table itself, so the caller neither frees nor changes it, and it
// stays valid for the whole run.
const char* os_string(uint32_t id) {
  // The range still to search is lo up to but not including hi, and hi starts at the row count,
  // 112, so added rows are picked up without touching this code.
  size_t lo = 0, hi = sizeof kStrings / sizeof kStrings[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    // For id 21 the middle rows hold 69, 41, 27, 8, 24, 22 and then 21, found at index 8 on the
    // seventh look.
    if (kStrings[mid].id == id) return kStrings[mid].text;
    // The middle row has been ruled out, so the lower bound moves past it, while the upper bound
    // may rest on it because hi is excluded. Either way the range shrinks, which is what ends the
    // loop.
    if (kStrings[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The range ran empty. Id 9, for instance, ends with lo and hi both at 8, between the rows for 8
  // and 21.
  return nullptr;
}

// Lengths here are in bytes, not characters: text 8 shows five characters but returns 10 when it
// fits.
int os_load_string(uint32_t id, char* buffer, int size) {
  // With no buffer or no room there is not even space for a terminator, so nothing is written.
  // This test also keeps size - 1 below from going negative and turning into a huge size_t.
  if (!buffer || size <= 0) return 0;
  const char* text = os_string(id);
  if (!text) {
    // Ends the buffer at once, so a caller that ignores the result does not show what the buffer
    // held before.
    buffer[0] = 0;
    return 0;
  }
  // One byte is held back for the terminator. Text 1 has 8 bytes: a size of 9 or more copies all
  // of it, a size of 5 copies "Selv" and returns 4, and a size of 1 leaves an empty string.
  size_t n = strnlen(text, static_cast<size_t>(size) - 1);
  memcpy(buffer, text, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
