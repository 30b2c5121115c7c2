// A recording double of the Direct3D-like layer: every call the back-end
// makes is written to a log as text, draws keep their vertices, any one
// call can be made to fail, and the formats and devices it offers are set
// by the test. Objects count themselves, so a test can see that everything
// made was released.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/d3d.h"

namespace d3dtest {

// Shared state behind the fakes below. The test fills in the formats, devices and failing call,
// the fakes append to log, draws and surfaces as they are called, and the test reads those back.
// Each fake keeps a bare pointer to it and touches it again on destruction, so the recorder must
// outlive them all.
struct Recorder {
  std::vector<std::string> log;
  std::vector<std::vector<D3DTLVertex2>> draws;
  // Compared whole with the name a method passes to Fails, so a misspelt name makes nothing fail.
  // Some names differ from the method: CreateSurface looks for "CreateZBuffer" or "CreateTexture",
  // and AddAttachedSurface for "Attach".
  std::string fail;  // the name of the call that fails
  std::vector<DDPixelFormat> zFormats;
  std::vector<DDPixelFormat> textureFormats;
  struct Device {
    uint8_t guid[16];
    std::string description;
    D3DDeviceDesc hardware, software;
  };
  std::vector<Device> devices;
  // Raised in the Counted constructor and lowered in its destructor; back at zero, everything made
  // has been destroyed.
  int live = 0;
  std::vector<DDSurfaceDesc2> surfaces;  // every description asked for

  void Log(const std::string& s) { log.push_back(s); }
  bool Fails(const char* name) const { return fail == name; }
  bool Has(const std::string& s) const {
    for (const auto& l : log)
      if (l == s) return true;
    return false;
  }
  // The log entries that start with the prefix.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

inline std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut off, since vsnprintf bounds the write to the buffer and still
// ends it with a zero.
inline std::string fmt(const char* f, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, f);
  vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// Puts the counting between an interface and its fake, so a fake cannot be made or destroyed
// without the recorder noticing.
template <class Base>
class Counted : public Base {
 public:
  explicit Counted(Recorder* r) : rec(r) { ++rec->live; }
  ~Counted() override { --rec->live; }
  Recorder* rec;
};

class RecTexture : public Counted<OsD3DTexture> {
 public:
  RecTexture(Recorder* r, int id) : Counted(r), id(id) {}
  int32_t Load(OsD3DTexture*) override { return D3D_OK; }
  int32_t Unload() override { return D3D_OK; }
  int id;
};

class RecSurface : public Counted<OsD3DSurface> {
 public:
  RecSurface(Recorder* r, const DDSurfaceDesc2& d, int id) : Counted(r), desc(d), id(id) {
    // Four bytes a pixel plus 12, so a width of 64 gives 268. Code that steps rows by width
    // instead of the returned pitch lands in the wrong place.
    pitch = (int32_t)d.width * 4 + 12;  // wider than any row
    // The fill pattern lets a test tell bytes that were never written from written zeros.
    memory.assign((size_t)pitch * d.height, 0xAB);
  }
  int32_t Lock(void** p, int32_t* pp) override {
    rec->Log(fmt("Lock S%d", id));
    // Loss is checked before the forced failure, so a lost surface reports DDERR_SURFACELOST even
    // when "Lock" is set to fail. Either way the call is already logged and the caller's pointers
    // stay untouched.
    if (lost) return DDERR_SURFACELOST;
    if (rec->Fails("Lock")) return DDERR_GENERIC;
    *p = memory.data();
    *pp = pitch;
    return D3D_OK;
  }
  int32_t Unlock() override {
    rec->Log(fmt("Unlock S%d", id));
    return D3D_OK;
  }
  int32_t IsLost() override { return lost ? DDERR_SURFACELOST : D3D_OK; }
  int32_t Restore() override {
    rec->Log(fmt("Restore S%d", id));
    // Only the flag is cleared; the old bytes stay in memory.
    lost = false;
    return D3D_OK;
  }
  // The texture takes over the surface's id, so "SetTexture 0 T3" in the log refers to the surface
  // created as S3. The call itself is not logged.
  int32_t GetTexture(OsD3DTexture** out) override {
    if (rec->Fails("GetTexture")) return DDERR_GENERIC;
    *out = new RecTexture(rec, id);
    return D3D_OK;
  }
  uint16_t At(int x, int y) const {
    uint16_t v;
    // Reads one 16-bit pixel by pitch, not width: on a surface 8 wide the pitch is 44, so At(2, 1)
    // reads bytes 48 and 49. Only meaningful for 16-bit formats, with x and y inside the surface.
    memcpy(&v, memory.data() + (size_t)y * pitch + (size_t)x * 2, 2);
    return v;
  }
  DDSurfaceDesc2 desc;
  int id;
  int32_t pitch = 0;
  std::vector<uint8_t> memory;
  bool lost = false;
};

class RecViewport : public Counted<OsD3DViewport> {
 public:
  using Counted::Counted;
  int32_t SetViewport2(const D3DViewport2& d) override {
    rec->Log(fmt("SetViewport2 %u %u %u %u %g %g %g %g %g %g", d.x, d.y, d.width, d.height,
                 d.clipX, d.clipY, d.clipWidth, d.clipHeight, d.minZ, d.maxZ));
    return D3D_OK;
  }
};

class RecMaterial : public Counted<OsD3DMaterial> {
 public:
  using Counted::Counted;
  int32_t SetMaterial(const D3DMaterial& m) override {
    rec->Log(fmt("SetMaterial %g %g %g %g power %g ramp %u", m.diffuse.r, m.diffuse.g,
                 m.diffuse.b, m.diffuse.a, m.power, m.rampSize));
    return D3D_OK;
  }
  // Every material answers with the same handle, so a test can expect a fixed number wherever the
  // handle is passed on and logged.
  int32_t GetHandle(OsD3DDevice*, uint32_t* h) override {
    *h = 77;
    return D3D_OK;
  }
};

class RecDevice : public Counted<OsD3DDevice> {
 public:
  using Counted::Counted;
  // Drops the references SetTexture took on whatever is still bound; without this those textures
  // would stay in the live count after the device is gone.
  ~RecDevice() override {
    for (auto* t : textures)
      if (t) t->Release();
  }
  int32_t EnumTextureFormats(D3DFormatCallback cb, void* ctx) override {
    for (const auto& f : rec->textureFormats)
      if (!cb(f, ctx)) break;
    return D3D_OK;
  }
  int32_t AddViewport(OsD3DViewport*) override {
    rec->Log("AddViewport");
    return D3D_OK;
  }
  int32_t SetCurrentViewport(OsD3DViewport*) override {
    rec->Log("SetCurrentViewport");
    return D3D_OK;
  }
  int32_t BeginScene() override {
    rec->Log("BeginScene");
    // The forced failure comes before the scene check and leaves inScene as it was, so a following
    // EndScene reports that no scene is open.
    if (rec->Fails("BeginScene")) return DDERR_GENERIC;
    if (inScene) return D3DERR_SCENE_IN_SCENE;
    inScene = true;
    return D3D_OK;
  }
  int32_t EndScene() override {
    rec->Log("EndScene");
    if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene = false;
    return D3D_OK;
  }
  int32_t SetRenderState(uint32_t s, uint32_t v) override {
    rec->Log(fmt("RS %u %u", s, v));
    return D3D_OK;
  }
  int32_t SetTextureStageState(uint32_t stage, uint32_t s, uint32_t v) override {
    rec->Log(fmt("TSS %u %u %u", stage, s, v));
    return D3D_OK;
  }
  // Keeps a reference to the bound texture per stage, as a real device does. The stage indexes a
  // two-entry array, so it must be 0 or 1.
  int32_t SetTexture(uint32_t stage, OsD3DTexture* t) override {
    auto* rt = static_cast<RecTexture*>(t);
    rec->Log(rt ? fmt("SetTexture %u T%d", stage, rt->id) : fmt("SetTexture %u none", stage));
    // The new texture gains its reference before the old one loses its own; binding the same
    // texture again could otherwise destroy it in between.
    if (t) t->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = t;
    return D3D_OK;
  }
  int32_t SetTransform(uint32_t which, const D3DMatrix& m) override {
    // Logs five elements only: the first three of the diagonal, then [2][3] and [3][2]. A change
    // to another element does not show in the log.
    rec->Log(fmt("SetTransform %u %g %g %g %g %g", which, m.m[0][0], m.m[1][1], m.m[2][2],
                 m.m[2][3], m.m[3][2]));
    return D3D_OK;
  }
  int32_t SetLightState(uint32_t s, uint32_t v) override {
    rec->Log(fmt("LS %u %u", s, v));
    return D3D_OK;
  }
  int32_t DrawPrimitive(uint32_t type, uint32_t fvf, const void* v, uint32_t n,
                        uint32_t flags) override {
    rec->Log(fmt("Draw %u %u", type, n));
    // These expectations do not stop the call, so a wrong format or flag fails the test while the
    // draw is still recorded.
    EXPECT_EQ(fvf, kD3DVertexFormat);
    EXPECT_EQ(flags, (uint32_t)D3DDP_WAIT);
    auto* p = static_cast<const D3DTLVertex2*>(v);
    // The vertices are copied, so the caller may reuse its buffer straight after the call.
    rec->draws.emplace_back(p, p + n);
    return D3D_OK;
  }
  bool inScene = false;
  OsD3DTexture* textures[2] = {nullptr, nullptr};
};

class RecDirect3D : public Counted<OsDirect3D> {
 public:
  using Counted::Counted;
  int32_t EnumDevices(D3DDeviceCallback cb, void* ctx) override {
    if (rec->Fails("EnumDevices")) return DDERR_GENERIC;
    for (const auto& d : rec->devices)
      if (!cb(d.guid, d.description.c_str(), "name", d.hardware, d.software, ctx)) break;
    return D3D_OK;
  }
  int32_t EnumZBufferFormats(const uint8_t*, D3DFormatCallback cb, void* ctx) override {
    if (rec->Fails("EnumZBufferFormats")) return DDERR_GENERIC;
    for (const auto& f : rec->zFormats)
      if (!cb(f, ctx)) break;
    return D3D_OK;
  }
  int32_t CreateDevice(const uint8_t* guid, OsSurface*, OsD3DDevice** out) override {
    rec->Log(fmt("CreateDevice %s", guid ? "guid" : "null"));
    // A null guid is refused even when no failure was asked for, which makes a caller without a
    // chosen device fail here.
    if (rec->Fails("CreateDevice") || !guid) return D3DERR_INVALID_DEVICE;
    *out = new RecDevice(rec);
    return D3D_OK;
  }
  int32_t CreateViewport(OsD3DViewport** out) override {
    *out = new RecViewport(rec);
    return D3D_OK;
  }
  int32_t CreateMaterial(OsD3DMaterial** out) override {
    *out = new RecMaterial(rec);
    return D3D_OK;
  }
  int32_t EvictManagedTextures() override {
    rec->Log("Evict");
    return D3D_OK;
  }
};

// The entry point handed to the back-end. Its Direct3D object and surfaces are created here with
// new and passed to the caller, whose Release calls must bring the live count back down.
class RecLayer : public OsD3DLayer {
 public:
  explicit RecLayer(Recorder* r) : rec(r) {}
  int32_t QueryDirect3D(OsDDraw* dd, OsDirect3D** out) override {
    rec->Log("QueryDirect3D");
    if (rec->Fails("QueryDirect3D") || !dd) return DDERR_GENERIC;
    *out = new RecDirect3D(rec);
    return D3D_OK;
  }
  int32_t CreateSurface(OsDDraw*, const DDSurfaceDesc2& d, OsD3DSurface** out) override {
    const bool z = (d.caps & DDSCAPS_ZBUFFER) != 0;
    rec->surfaces.push_back(d);
    // Numbers start at 1 and come from the list of requests, so a failed creation uses one up: if
    // S1 fails, the next surface is S2.
    const int id = (int)rec->surfaces.size();
    rec->Log(fmt("CreateSurface S%d %s %ux%u", id, z ? "zbuffer" : "texture", d.width,
                 d.height));
    // The failure name follows the caps, so a test can break depth buffer creation while textures
    // still succeed, or the reverse.
    if (rec->Fails(z ? "CreateZBuffer" : "CreateTexture")) return DDERR_GENERIC;
    *out = new RecSurface(rec, d, id);
    return D3D_OK;
  }
  int32_t AddAttachedSurface(OsSurface*, OsD3DSurface* s) override {
    // The cast holds only for surfaces this layer created; the same goes for detaching and depth
    // fills.
    rec->Log(fmt("Attach S%d", static_cast<RecSurface*>(s)->id));
    if (rec->Fails("Attach")) return DDERR_CANNOTATTACHSURFACE;
    return D3D_OK;
  }
  int32_t DeleteAttachedSurface(OsSurface*, OsD3DSurface* s) override {
    rec->Log(fmt("Detach S%d", static_cast<RecSurface*>(s)->id));
    return D3D_OK;
  }
  int32_t ColorFill(OsSurface*, uint32_t c) override {
    // Padded to at least four hex digits, so a fill with 0x1F logs as "ColorFill 001F".
    rec->Log(fmt("ColorFill %04X", c));
    return D3D_OK;
  }
  int32_t DepthFill(OsD3DSurface* s, uint32_t v) override {
    rec->Log(fmt("DepthFill S%d %08X", static_cast<RecSurface*>(s)->id, v));
    return D3D_OK;
  }
  Recorder* rec;
};

}  // namespace d3dtest
