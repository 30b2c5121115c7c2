#include "gfx3d/d3d/battle_renderer.h"

#include "gfx3d/d3d/direct3d_library.h"

bool CreateBattleRenderer(CDisplayRef* display, bool useHardware, CRenderer** renderer) {
  *renderer = nullptr;
  if (!useHardware) {
    *renderer = new CRenderer(display, RENDERER_SOFTWARE, nullptr);
    return (*renderer)->IsOk();
  }
  auto* devices = new CDirect3DEnumerator(display);
  if (!devices->IsOk()) {
    delete devices;
    return false;
  }
  // With no device listed the record is null, and the renderer fails.
  *renderer = new CRenderer(display, RENDERER_DIRECT3D, devices->GetDevice(0));
  delete devices;
  return (*renderer)->IsOk();
}
