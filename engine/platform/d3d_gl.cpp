// The Direct3D-like layer over OpenGL.
//
// One off-screen GL context (EGL: Mesa's surfaceless platform, else the
// default display with a surfaceless context or a 1 x 1 pixel buffer) lives
// on a thread of its own, so that it never meets the context SDL may keep
// current on the main thread for the window. Finished frames reach the
// screen the way every frame does, through the display's primary surface.
//
// Draws are recorded into the target's command list and run on that thread
// when someone needs the result: a lock of the back buffer or of the depth
// buffer, a flip or a copy of the back buffer, a texture lock, an eviction.
// The back buffer thus lives in two places, a GL texture (RGB565, or RGB5_A1
// for a 5:5:5 display) with the depth buffer's GL_DEPTH_COMPONENT16 texture,
// and the display surface's memory; a flag says which is newer. Rows are
// kept top row first on both sides, so neither read-back nor upload turns
// the picture over.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/d3d.h"

// The count starts at 1, the creator's reference, so the Release that brings it to 0 deletes the
// object, and a returned 0 means the pointer is dead. The count is a plain integer: two threads
// must not change it at once.
uint32_t OsD3DObject::Release() {
  const uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

namespace {

// ------------------------------------------------------------ the GL thread
class GlThread {
 public:
  static GlThread& Get() {
    // Never destroyed: the thread waits for work until the process ends.
    static GlThread* t = new GlThread;
    return *t;
  }
  // Runs f on the GL thread and waits for it.
  void Run(const std::function<void()>& f) {
    // There is one job slot, so m_callers lets one caller in at a time and is held until its job
    // is done. A job must not call gl_run itself: the GL thread would wait for m_callers, which
    // the caller waiting for that very job holds.
    std::lock_guard<std::mutex> caller(m_callers);
    std::unique_lock<std::mutex> lock(m_mutex);
    // A pointer is enough, since the caller stays in this function, with f alive, until the job
    // has run.
    m_job = &f;
    // Without this reset the true left by the previous job would end the wait below at once.
    m_done = false;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_done; });
  }

 private:
  GlThread() {
    // The members are initialised before this body runs, so Loop can lock m_mutex at once.
    std::thread([this] { Loop(); }).detach();
  }
  void Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_cv.wait(lock, [this] { return m_job != nullptr; });
      const std::function<void()>* job = m_job;
      // The mutex is free while the job runs. m_job stays set meanwhile, and m_callers keeps
      // another caller from replacing it.
      lock.unlock();
      (*job)();
      lock.lock();
      // A job left in the slot would run again on the next turn of the loop. The caller and this
      // thread sleep on the same condition variable, each testing its own condition.
      m_job = nullptr;
      m_done = true;
      m_cv.notify_all();
    }
  }
  std::mutex m_callers, m_mutex;
  std::condition_variable m_cv;
  const std::function<void()>* m_job = nullptr;
  bool m_done = false;
};

// The way to the GL context, which is current on the GL thread alone. It blocks until f has
// returned, so f may capture the caller's locals by reference.
void gl_run(const std::function<void()>& f) { GlThread::Get().Run(f); }

// ------------------------------------------------------------ the context
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUV0;
layout(location = 3) in vec2 aUV1;
uniform vec2 uSize;
out vec4 vColor;
out vec2 vUV0;
out vec2 vUV1;
void main() {
  // Screen pixels with centres on whole numbers, top row first; the depth
  // runs 0..1 linearly across the screen; w = 1 / rhw makes texturing
  // perspective-correct.
  float w = 1.0 / aPos.w;
  vec2 ndc = (aPos.xy + 0.5) * 2.0 / uSize - 1.0;
  gl_Position = vec4(ndc * w, (2.0 * aPos.z - 1.0) * w, w);
  vColor = aColor;
  vUV0 = aUV0;
  vUV1 = aUV1;
}
)";

// Two texture stages, each a colour and an alpha operation on two
// arguments (diffuse, current or texture); a disabled colour operation ends
// the chain, a disabled alpha operation passes the current alpha on.
const char* kFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vUV0;
in vec2 vUV1;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform ivec4 uOps0;   // colour op, colour arg 1, colour arg 2, alpha op
uniform ivec3 uOpsA0;  // alpha arg 1, alpha arg 2, coordinate set
uniform ivec4 uOps1;
uniform ivec3 uOpsA1;
uniform int uAlphaFunc;  // 0 no test, else the comparison
uniform int uAlphaRef;
out vec4 oColor;
vec4 pick(int a, vec4 cur, vec4 tex) {
  if (a == 2) return tex;
  if (a == 0) return vColor;
  return cur;
}
vec4 op(int o, vec4 a1, vec4 a2, vec4 cur) {
  if (o == 2) return a1;
  if (o == 3) return a2;
  if (o == 4) return a1 * a2;
  if (o == 7) return min(a1 + a2, vec4(1.0));
  return cur;
}
vec4 stage(ivec4 ops, ivec3 opsA, vec4 tex, vec4 cur) {
  vec3 c = op(ops.x, pick(ops.y, cur, tex), pick(ops.z, cur, tex), cur).rgb;
  float a = ops.w == 1 ? cur.a : op(ops.w, pick(opsA.x, cur, tex), pick(opsA.y, cur, tex), cur).a;
  return vec4(c, a);
}
bool cmp(int f, int v, int r) {
  if (f == 1) return false;
  if (f == 2) return v < r;
  if (f == 3) return v == r;
  if (f == 4) return v <= r;
  if (f == 5) return v > r;
  if (f == 6) return v != r;
  if (f == 7) return v >= r;
  return true;
}
void main() {
  vec4 cur = vColor;
  if (uOps0.x != 1) {
    cur = stage(uOps0, uOpsA0, texture(uTex0, uOpsA0.z == 0 ? vUV0 : vUV1), cur);
    if (uOps1.x != 1)
      cur = stage(uOps1, uOpsA1, texture(uTex1, uOpsA1.z == 0 ? vUV0 : vUV1), cur);
  }
  if (uAlphaFunc != 0 && !cmp(uAlphaFunc, int(cur.a * 255.0 + 0.5), uAlphaRef)) discard;
  oColor = cur;
}
)";

// The one context and the objects shared by the draws. tried and ok are separate so that a failed
// set-up is remembered. Uniform locations start at -1, a value glUniform calls ignore.
struct Gl {
  bool tried = false, ok = false;
  std::string renderer;
  EGLDisplay dpy = EGL_NO_DISPLAY;
  EGLContext ctx = EGL_NO_CONTEXT;
  EGLSurface pbuffer = EGL_NO_SURFACE;
  GLuint prog = 0, vao = 0, vbo = 0, white = 0;
  GLint uSize = -1, uTex0 = -1, uTex1 = -1, uOps0 = -1, uOpsA0 = -1, uOps1 = -1, uOpsA1 = -1,
        uAlphaFunc = -1, uAlphaRef = -1;
};

// Allocated once and not freed, like the thread that uses it, so no destructor at process exit
// takes it away from under that thread.
Gl& gl() {
  static Gl* g = new Gl;
  return *g;
}

// Gives 0 when the text does not compile; the failed shader object is deleted here, so the caller
// has nothing to release.
GLuint compile(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Must run on the GL thread: eglBindAPI and eglMakeCurrent act on the calling thread, so the
// context becomes current there and nowhere else.
bool make_context(Gl& g) {
  auto getPlatformDisplay =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  if (getPlatformDisplay) {
    g.dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (g.dpy != EGL_NO_DISPLAY && !eglInitialize(g.dpy, nullptr, nullptr)) g.dpy = EGL_NO_DISPLAY;
  }
  // Reached when the extension's entry point is missing, when it gives no display, or when that
  // display does not initialise.
  if (g.dpy == EGL_NO_DISPLAY) {
    g.dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (g.dpy == EGL_NO_DISPLAY || !eglInitialize(g.dpy, nullptr, nullptr)) return false;
  }
  // EGL starts a thread on OpenGL ES, while the 3.3 core profile asked for below, which the
  // shaders' version line needs, is desktop OpenGL.
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  const char* ext = eglQueryString(g.dpy, EGL_EXTENSIONS);
  const bool noConfig = ext && strstr(ext, "EGL_KHR_no_config_context");
  const bool surfaceless = ext && strstr(ext, "EGL_KHR_surfaceless_context");
  EGLConfig config = nullptr;
  // A config can be left out only when the context needs neither a config nor a surface. Otherwise
  // one config serves both the context and the pixel buffer, which have to match to be made
  // current together.
  if (!noConfig || !surfaceless) {
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT, EGL_NONE};
    EGLint n = 0;
    if (!eglChooseConfig(g.dpy, want, &config, 1, &n) || n < 1) return false;
  }
  g.ctx = eglCreateContext(g.dpy, noConfig && surfaceless ? EGL_NO_CONFIG_KHR : config,
                           EGL_NO_CONTEXT, attribs);
  if (g.ctx == EGL_NO_CONTEXT) return false;
  if (!surfaceless) {
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    g.pbuffer = eglCreatePbufferSurface(g.dpy, config, size);
    if (g.pbuffer == EGL_NO_SURFACE) return false;
  }
  // With a surfaceless context pbuffer is still EGL_NO_SURFACE. Either way drawing goes to
  // framebuffer objects, not to this surface.
  return eglMakeCurrent(g.dpy, g.pbuffer, g.pbuffer, g.ctx) == EGL_TRUE;
}

// Builds the one program, vertex array and vertex buffer that the draws share, so that going from
// one draw to the next changes just uniforms, textures and fixed state.
bool make_pipeline(Gl& g) {
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!vs || !fs) return false;
  g.prog = glCreateProgram();
  glAttachShader(g.prog, vs);
  glAttachShader(g.prog, fs);
  glLinkProgram(g.prog);
  // The program still uses the shaders: GL only marks them here and frees them when the program
  // goes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(g.prog, GL_LINK_STATUS, &ok);
  if (!ok) return false;
  glUseProgram(g.prog);
  g.uSize = glGetUniformLocation(g.prog, "uSize");
  g.uTex0 = glGetUniformLocation(g.prog, "uTex0");
  g.uTex1 = glGetUniformLocation(g.prog, "uTex1");
  g.uOps0 = glGetUniformLocation(g.prog, "uOps0");
  g.uOpsA0 = glGetUniformLocation(g.prog, "uOpsA0");
  g.uOps1 = glGetUniformLocation(g.prog, "uOps1");
  g.uOpsA1 = glGetUniformLocation(g.prog, "uOpsA1");
  g.uAlphaFunc = glGetUniformLocation(g.prog, "uAlphaFunc");
  g.uAlphaRef = glGetUniformLocation(g.prog, "uAlphaRef");
  // Sampler uniforms hold unit numbers: apply_state binds the texture of stage 0 to unit 0 and
  // that of stage 1 to unit 1. glUniform1i acts on the program in use, so glUseProgram has to come
  // before.
  glUniform1i(g.uTex0, 0);
  glUniform1i(g.uTex1, 1);
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  // The offsets below follow D3DTLVertex2: position and rhw from 0, colour at 16, first
  // coordinates at 20, second at 28, 36 bytes in all. The vertex array remembers them together
  // with this buffer, so Execute just refills the buffer. A change to the vertex must be made here
  // too.
  const GLsizei stride = sizeof(D3DTLVertex2);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, (void*)0);
  glEnableVertexAttribArray(1);
  // A colour 0xAARRGGBB lies in little-endian memory as blue, green, red, alpha, hence GL_BGRA. It
  // is normalised, so a byte of 255 reaches the shader as 1.0.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)16);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)20);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, (void*)28);
  // A stage without a texture reads white.
  glGenTextures(1, &g.white);
  glBindTexture(GL_TEXTURE_2D, g.white);
  // One opaque white texel: multiplying by it leaves a colour as it was.
  const uint32_t white = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // GL starts with dithering on, which could store one colour as differing values across a 16-bit
  // target.
  glDisable(GL_DITHER);
  glEnable(GL_DEPTH_CLAMP);  // Direct3D's clipping is off: nothing is cut by depth
  // Pixels are 2 bytes, so a row may end on any even address. With GL's default of 4, a surface 5
  // pixels wide, whose pitch is 26 bytes, would be taken to have rows 28 bytes apart and the
  // picture would shear.
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  return glGetError() == GL_NO_ERROR;
}

// True when the context and its pipeline exist; made at the first call.
bool gl_ready() {
  Gl& g = gl();
  if (!g.tried) {
    // Set before the attempt, so a failure is final: later calls return false without trying
    // again.
    g.tried = true;
    gl_run([&g] {
      if (!make_context(g) || !make_pipeline(g)) return;
      // Copied, so that os_d3d_gl_renderer can hand the name out later without a GL call.
      if (const GLubyte* r = glGetString(GL_RENDERER)) g.renderer = (const char*)r;
      g.ok = true;
    });
  }
  return g.ok;
}

// ------------------------------------------------------------ surfaces
enum class Newer { Both, Gpu, Cpu };

struct TexFormat {
  GLint internal;
  GLenum format, type;
};

// The formats the layer offers for textures; the display's own for targets.
const DDPixelFormat kFormat565 = {32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
// Bit 15 is alpha, then red, green and blue with 5 bits each, which is GL_BGRA with
// GL_UNSIGNED_SHORT_1_5_5_5_REV in CreateSurface and in GlTarget::Format.
const DDPixelFormat kFormat1555 = {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x03E0,
                                   0x001F, 0x8000};
const DDPixelFormat kFormat4444 = {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0,
                                   0x000F, 0xF000};
// A depth format's mask, here 0xFFFF, stands in the green field.
const DDPixelFormat kFormatD16 = {32, DDPF_ZBUFFER, 0, 16, 0, 0xFFFF, 0, 0};

// Flags are not compared, because the masks already tell the three texture formats apart: red
// alone is 0xF800, 0x7C00 or 0x0F00.
bool same_masks(const DDPixelFormat& a, const DDPixelFormat& b) {
  return a.bitCount == b.bitCount && a.redMask == b.redMask && a.greenMask == b.greenMask &&
         a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

class GlTarget;

// A depth buffer or a managed texture: memory the caller locks, and a GL
// texture made from it when a draw needs it.
class GlSurface : public OsD3DSurface {
 public:
  // The live texture surfaces, listed so that EvictManagedTextures can reach them. The set owns
  // nothing: the constructor enters a surface and the destructor takes it out. Depth buffers are
  // left out, so an eviction does not touch them.
  static std::set<GlSurface*>& Textures() {
    static std::set<GlSurface*>* s = new std::set<GlSurface*>;
    return *s;
  }

  GlSurface(bool depth, int w, int h, const TexFormat& f)
      : depth(depth), width(w), height(h), format(f) {
    // Rows padded, so that code which assumes width x 2 shows.
    pitch = w * 2 + 16;
    // A texture 256 x 256 has a pitch of 528 and takes 135168 bytes. Depth starts at 0xFFFF, the
    // far end, so the default less-or-equal test passes before any clear; textures start at zero.
    memory.assign((size_t)pitch * h, depth ? 0xFF : 0);
    if (!depth) Textures().insert(this);
  }
  ~GlSurface() override;

  int32_t Lock(void** pixels, int32_t* p) override;
  int32_t Unlock() override {
    if (!locked) return DDERR_NOTLOCKED;
    locked = false;
    // Lock does not ask whether the caller will write, so memory counts as newer even after a mere
    // read, and the next use uploads the surface again.
    newer = Newer::Cpu;
    return D3D_OK;
  }
  int32_t IsLost() override { return lost ? DDERR_SURFACELOST : D3D_OK; }
  // Being lost is just a flag here, raised by os_d3d_surface_set_lost. The memory keeps its
  // pixels, and Lock works again once the flag is down.
  int32_t Restore() override {
    lost = false;
    return D3D_OK;
  }
  int32_t GetTexture(OsD3DTexture** out) override;

  // On the GL thread: the texture made and up to date.
  GLuint Resident() {
    if (!name) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexImage2D(GL_TEXTURE_2D, 0, format.internal, width, height, 0, format.format,
                   format.type, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      // There is one level only; ending the chain at 0 keeps the texture complete for sampling.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      // The storage just made has no defined contents, so memory is marked newer and the upload
      // below fills it.
      if (!depth || newer != Newer::Gpu) newer = Newer::Cpu;
    }
    if (newer == Newer::Cpu) {
      glBindTexture(GL_TEXTURE_2D, name);
      // Rows in memory are longer than the picture, and GL wants their length in pixels: 64 pixels
      // wide gives a pitch of 144 and a row length of 72. It goes back to 0 afterwards because the
      // setting belongs to the context, not to this texture.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format.format, format.type,
                      memory.data());
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      newer = Newer::Both;
    }
    return name;
  }
  // Drops the GL copy alone. Draws do not write to textures, so memory still has the pixels and
  // the next Resident makes the copy again. To be called off the GL thread, as it uses gl_run.
  void Evict() {
    if (!name) return;
    gl_run([this] { glDeleteTextures(1, &name); });
    name = 0;
    newer = Newer::Cpu;
  }

  const bool depth;
  const int width, height;
  const TexFormat format;
  int32_t pitch = 0;
  std::vector<uint8_t> memory;
  GLuint name = 0;
  // Which copy is up to date. Cpu asks for an upload before a draw, Gpu for a read-back before a
  // lock, Both for neither. Gpu occurs for depth buffers only, since textures are not drawn into.
  Newer newer = Newer::Cpu;
  bool locked = false, lost = false;
  // Not a reference. The target holds one on this surface instead, so the two do not keep each
  // other alive; whoever detaches the surface must clear this.
  GlTarget* attachedTo = nullptr;
};

// The texture interface of a surface. It holds a reference, so the surface outlives the caller's
// own release of it. GetTexture makes a new object at each call, so several may share one surface,
// and SetTexture therefore compares surfaces rather than these objects.
class GlTexture : public OsD3DTexture {
 public:
  explicit GlTexture(GlSurface* s) : surface(s) { s->AddRef(); }
  ~GlTexture() override { surface->Release(); }
  int32_t Load(OsD3DTexture* source) override {
    auto* src = static_cast<GlTexture*>(source);
    if (!src || src->surface->width != surface->width ||
        src->surface->height != surface->height)
      return DDERR_INVALIDPARAMS;
    void* p = nullptr;
    int32_t pitch = 0;
    if (src->surface->Lock(&p, &pitch) != D3D_OK) return DDERR_SURFACEBUSY;
    // Equal sizes give an equal pitch and byte count, so the memory is copied whole, padding
    // included. Nothing is uploaded yet: marking memory newer leaves that to the next draw with
    // this texture.
    surface->memory = src->surface->memory;
    src->surface->Unlock();
    surface->newer = Newer::Cpu;
    return D3D_OK;
  }
  int32_t Unload() override {
    surface->Evict();
    return D3D_OK;
  }
  GlSurface* const surface;
};

// The new object's first reference belongs to the caller. A depth buffer has no texture interface;
// the call then fails with *out set to null.
int32_t GlSurface::GetTexture(OsD3DTexture** out) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (depth) return DDERR_UNSUPPORTED;
  *out = new GlTexture(this);
  return D3D_OK;
}

// ------------------------------------------------------------ draw state
struct DrawState {
  bool zEnable = true, zWrite = true;
  uint32_t zFunc = D3DCMP_LESSEQUAL;
  bool blend = false;
  uint32_t src = D3DBLEND_ONE, dst = D3DBLEND_ZERO;
  bool alphaTest = false;
  uint32_t alphaRef = 0, alphaFunc = D3DCMP_ALWAYS;
  uint32_t cull = D3DCULL_CCW;
  uint32_t fill = D3DFILL_SOLID;
  // Indexed by stage and then by D3DTSS_ number, so SetTextureStageState can store a value without
  // a switch.
  uint32_t stage[kD3DStages][kD3DStageStates] = {};
  GlSurface* tex[kD3DStages] = {nullptr, nullptr};  // referenced
};

// D3DCMP_ALWAYS and unknown values both end in the default, which lets the pixel pass.
GLenum gl_compare(uint32_t f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// D3DBLEND_ONE has no case of its own: it and unknown values give GL_ONE.
GLenum gl_blend(uint32_t b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
  }
}

// Any value but point means linear. There are no mip levels to choose between, so the mip filter
// plays no part.
GLint gl_filter(uint32_t f) { return f == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR; }

// Runs on the GL thread with the program in use. It sets everything a DrawState holds, whatever
// was set before, so Execute can go from one snapshot to another without comparing them.
void apply_state(const DrawState& s) {
  Gl& g = gl();
  if (s.zEnable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(gl_compare(s.zFunc));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  // With the depth test off GL writes no depth either, whatever this mask says.
  glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
  if (s.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(gl_blend(s.src), gl_blend(s.dst));
  } else {
    glDisable(GL_BLEND);
  }
  // The core profile has no alpha test, so the fragment shader does it. 0 switches it off and
  // cannot clash with a comparison, as those start at 1. The shader compares whole numbers from 0
  // to 255: an alpha of 0.5 becomes 128.
  glUniform1i(g.uAlphaFunc, s.alphaTest ? (GLint)s.alphaFunc : 0);
  glUniform1i(g.uAlphaRef, (GLint)s.alphaRef);
  // Our rows run top first, which turns the screen's winding over.
  if (s.cull == D3DCULL_CW || s.cull == D3DCULL_CCW) {
    // The corners (0,0), (10,0), (0,10) run clockwise on a screen whose y grows downwards, but
    // counter-clockwise in GL, whose y grows upwards. Such a triangle is thus a front face here,
    // and D3DCULL_CCW, which keeps it, has to cull the back faces.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(s.cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, s.fill == D3DFILL_SOLID ? GL_FILL : GL_LINE);
  for (int i = 0; i < (int)kD3DStages; ++i) {
    const uint32_t* st = s.stage[i];
    // The unit is chosen first, because Resident and the filter calls below act on the texture
    // bound to the active unit.
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, s.tex[i] ? s.tex[i]->Resident() : g.white);
    if (s.tex[i]) {
      // Direct3D keeps filters with the stage, GL with the texture object. They are set again at
      // each use, as the same texture may have served a stage with other filters.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(st[D3DTSS_MAGFILTER]));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(st[D3DTSS_MINFILTER]));
    }
    glUniform4i(i == 0 ? g.uOps0 : g.uOps1, (GLint)st[D3DTSS_COLOROP], (GLint)st[D3DTSS_COLORARG1],
                (GLint)st[D3DTSS_COLORARG2], (GLint)st[D3DTSS_ALPHAOP]);
    // There are two coordinate pairs, so the low bit is enough to choose one; higher bits are
    // dropped.
    glUniform3i(i == 0 ? g.uOpsA0 : g.uOpsA1, (GLint)st[D3DTSS_ALPHAARG1],
                (GLint)st[D3DTSS_ALPHAARG2], (GLint)(st[D3DTSS_TEXCOORDINDEX] & 1));
  }
  // Leaves unit 0 active, the one the uploads in Execute and Resident then bind to.
  glActiveTexture(GL_TEXTURE0);
}

// One recorded step. A draw uses mode, the range first and count in the target's vertices, and
// state, an index into its snapshots; the clears use value. Indices, not pointers, because those
// vectors grow and move while commands are recorded.
struct Command {
  enum Kind { Draw, ClearColour, ClearDepth } kind;
  GLenum mode = 0;
  uint32_t first = 0, count = 0;
  size_t state = 0;
  uint32_t value = 0;
};

// ------------------------------------------------------------ targets
// A display surface that a device draws into: its GL colour texture and
// framebuffer, the depth buffer attached to it, and the commands not run yet.
class GlTarget final : public OsSurfaceMirror {
 public:
  // The targets by display surface. The pointers are not references: SurfaceGone removes the entry
  // when the surface goes.
  static std::map<OsSurface*, GlTarget*>& All() {
    static std::map<OsSurface*, GlTarget*>* m = new std::map<OsSurface*, GlTarget*>;
    return *m;
  }
  // Gives the surface's target, making it at the first call. A new one has a count of 1, held for
  // the surface and given up in SurfaceGone. Being set as the mirror ties it to the display
  // surface, through BeforeRead, AfterWrite and SurfaceGone.
  static GlTarget* For(OsSurface* s) {
    auto& all = All();
    auto it = all.find(s);
    if (it != all.end()) return it->second;
    auto* t = new GlTarget(s);
    all[s] = t;
    os_surface_set_mirror(s, t);
    return t;
  }
  static void FlushAll() {
    for (auto& [s, t] : All()) t->Flush();
  }

  void AddRef() { ++refs; }
  void Release() {
    if (--refs == 0) Destroy();
  }

  // Brings the surface's memory up to date: runs the waiting commands, then copies the GL picture
  // back if it is the newer one. GL's row 0 is the top row here, because the vertex shader puts it
  // there, so the rows need no reversing.
  void BeforeRead(OsSurface*) override {
    Flush();
    if (newer != Newer::Gpu || !fbo) return;
    void* pixels = nullptr;
    int32_t pitch = 0;
    os_surface_memory(surface, &pixels, &pitch);
    gl_run([&] {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 2);
      glReadPixels(0, 0, width, height, Format().format, Format().type, pixels);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    });
    newer = Newer::Both;
  }
  void AfterWrite(OsSurface*) override {
    // Running commands marks the GL picture newer, so this has to come before the line that gives
    // memory the last word.
    Flush();
    newer = Newer::Cpu;
  }
  void SurfaceGone(OsSurface*) override {
    // Nothing more can be drawn here; the commands not run are dropped.
    DropCommands();
    // The map is keyed by the surface, so the entry goes before the pointer is cleared. From then
    // on Lost is true, and a device still holding this target gets DDERR_SURFACELOST from
    // BeginScene and DrawPrimitive.
    All().erase(surface);
    surface = nullptr;
    if (depth) {
      depth->attachedTo = nullptr;
      depth->Release();
      depth = nullptr;
    }
    // Gives up the reference counted for the surface. If no device holds another, this object is
    // deleted here, so nothing may follow.
    Release();
  }

  bool Alive() const { return surface != nullptr; }
  bool Lost() const { return !surface || os_surface_is_lost(surface); }
  TexFormat Format() const {
    return is555 ? TexFormat{GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}
                 : TexFormat{GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
  }

  // On the caller's thread: builds the framebuffer when the attachments
  // changed. False when it cannot be drawn into.
  bool Prepare() {
    if (!surface) return false;
    bool ok = true;
    gl_run([&] { ok = Build(); });
    return ok;
  }

  void Attach(GlSurface* d) {
    // The commands recorded so far were meant for the old depth buffer, so they run before it is
    // exchanged.
    Flush();
    if (depth) {
      depth->attachedTo = nullptr;
      depth->Release();
    }
    depth = d;
    if (d) {
      d->AddRef();
      d->attachedTo = this;
    }
    // Makes the next Build attach the new depth texture and check the framebuffer again.
    built = false;
  }

  void Queue(const Command& c) { commands.push_back(c); }
  void QueueDraw(GLenum mode, const D3DTLVertex2* v, uint32_t n, const DrawState& s,
                 bool stateChanged) {
    // Draws with unchanged state share one snapshot. After a flush there is none left, so one is
    // stored even if nothing changed. The snapshot takes its own references, so a texture the
    // caller releases lives until its draws have run.
    if (stateChanged || states.empty()) {
      states.push_back(s);
      for (GlSurface* t : s.tex)
        if (t) t->AddRef();
    }
    Command c{Command::Draw};
    c.mode = mode;
    // The vertices of all waiting draws lie in one array: after a draw of 4 vertices, one of 3
    // gets first 4 and count 3. They are copied, so the caller's array is free again on return.
    c.first = (uint32_t)vertices.size();
    c.count = n;
    c.state = states.size() - 1;
    vertices.insert(vertices.end(), v, v + n);
    commands.push_back(c);
  }

  // Runs the commands not run yet.
  void Flush() {
    if (commands.empty()) return;
    // A lost or vanished surface gets no drawing; its commands are dropped below all the same.
    if (surface && !os_surface_is_lost(surface)) {
      void* pixels = nullptr;
      int32_t pitch = 0;
      os_surface_memory(surface, &pixels, &pitch);
      gl_run([&] { Execute(pixels, pitch); });
    }
    // Done on this thread, after the job, not inside it: releasing the last reference to a texture
    // runs its destructor, which calls gl_run, and that would lock up on the GL thread.
    DropCommands();
  }

  GlSurface* depth = nullptr;

 private:
  explicit GlTarget(OsSurface* s) : surface(s) {
    width = os_surface_width(s);
    height = os_surface_height(s);
    // A red mask of 0x7C00 means 5:5:5; any other surface is treated as 5:6:5.
    is555 = os_surface_red_mask(s) == 0x7C00u;
    newer = Newer::Cpu;
  }
  void Destroy() {
    if (surface) {
      os_surface_set_mirror(surface, nullptr);
      All().erase(surface);
    }
    DropCommands();
    if (depth) {
      depth->attachedTo = nullptr;
      depth->Release();
    }
    if (colour || fbo) gl_run([this] {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
      });
    delete this;
  }
  // Gives back the texture references QueueDraw took. The three vectors are emptied together,
  // because commands hold indices into the other two.
  void DropCommands() {
    for (DrawState& s : states)
      for (GlSurface* t : s.tex)
        if (t) t->Release();
    states.clear();
    commands.clear();
    vertices.clear();
  }

  // On the GL thread.
  bool Build() {
    // The outcome is kept, failures included, until Attach clears built, so calling this before
    // each run costs little.
    if (built) return complete;
    built = true;
    const TexFormat f = Format();
    if (!colour) {
      glGenTextures(1, &colour);
      glBindTexture(GL_TEXTURE_2D, colour);
      glTexImage2D(GL_TEXTURE_2D, 0, f.internal, width, height, 0, f.format, f.type, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glGenFramebuffers(1, &fbo);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    GLuint z = 0;
    // A depth buffer of another size is not attached. z then stays 0, which detaches what was
    // there, and GL draws as if every depth test passed.
    if (depth && depth->width == width && depth->height == height) z = depth->Resident();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, z, 0);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete;
  }

  // Replays the commands in the order they were recorded. pixels and pitch describe the surface's
  // memory, which is read only if it is newer than the GL picture when the first draw comes.
  void Execute(void* pixels, int32_t pitch) {
    Gl& g = gl();
    if (!Build()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glUseProgram(g.prog);
    glBindVertexArray(g.vao);
    glUniform2f(g.uSize, (float)width, (float)height);
    // The alpha bit of a 5:5:5 target stays clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    // The vertices go up in one piece for the whole run; each draw then picks its range by first
    // and count.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(D3DTLVertex2)),
                 vertices.data(), GL_STREAM_DRAW);
    // The same test as in Build, so z is null exactly when no depth texture is attached.
    GlSurface* z = depth && depth->width == width && depth->height == height ? depth : nullptr;
    // Matches no index, so the first draw sets its state in full.
    size_t applied = (size_t)-1;
    for (const Command& c : commands) {
      if (c.kind == Command::ClearColour) {
        newer = Newer::Gpu;  // what memory held is covered
        // The fill value is a pixel in the target's own format, split into fractions: 0xF800 on a
        // 5:6:5 target gives red 31 / 31 = 1.0 and nothing else, as 0x7C00 does on a 5:5:5 one.
        const float r = is555 ? (float)((c.value >> 10) & 31) / 31.0f
                              : (float)((c.value >> 11) & 31) / 31.0f;
        const float gr = is555 ? (float)((c.value >> 5) & 31) / 31.0f
                               : (float)((c.value >> 5) & 63) / 63.0f;
        const float b = (float)(c.value & 31) / 31.0f;
        glClearColor(r, gr, b, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        continue;
      }
      if (c.kind == Command::ClearDepth) {
        if (!z) continue;
        z->newer = Newer::Gpu;
        // glClear obeys the depth mask, which a draw without depth writes may have left closed.
        glDepthMask(GL_TRUE);
        // 16-bit depth becomes a fraction: 0xFFFF gives 1.0, the far end, and 0 gives 0.0.
        glClearDepth((double)(c.value & 0xFFFF) / 65535.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        applied = (size_t)-1;  // the depth mask is set again
        continue;
      }
      // The CPU wrote the picture last, so it is uploaded as the ground for this draw. The upload
      // rebinds unit 0, which does no harm: it can happen only before the first draw of a run, and
      // apply_state then binds the stages' textures.
      if (newer == Newer::Cpu) {
        glBindTexture(GL_TEXTURE_2D, colour);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, Format().format, Format().type,
                        pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      }
      newer = Newer::Gpu;
      // Depth values written by the CPU go up first; after that the draw may change them, so the
      // GL copy is marked newer.
      if (z && z->newer == Newer::Cpu) z->Resident();
      if (z) z->newer = Newer::Gpu;
      if (c.state != applied) {
        apply_state(states[c.state]);
        applied = c.state;
      }
      glDrawArrays(c.mode, (GLint)c.first, (GLsizei)c.count);
    }
  }

  OsSurface* surface = nullptr;
  int width = 0, height = 0;
  bool is555 = false;
  // Memory or GL picture, whichever is newer. It starts at Cpu, so what the surface held before
  // its first draw is uploaded and kept.
  Newer newer = Newer::Cpu;
  GLuint colour = 0, fbo = 0;
  bool built = false, complete = false;
  int refs = 1;  // the surface's
  std::vector<Command> commands;
  std::vector<D3DTLVertex2> vertices;
  std::vector<DrawState> states;
};

GlSurface::~GlSurface() {
  if (attachedTo) attachedTo->depth = nullptr;
  if (!depth) Textures().erase(this);
  // Goes through gl_run, so the last reference must not be released on the GL thread.
  if (name) gl_run([this] { glDeleteTextures(1, &name); });
}

int32_t GlSurface::Lock(void** pixels, int32_t* p) {
  if (lost) return DDERR_SURFACELOST;
  if (locked) return DDERR_SURFACEBUSY;
  // Draws waiting for this surface run first; a depth buffer the GPU wrote
  // is read back.
  if (depth && attachedTo) {
    attachedTo->Flush();
  } else if (!depth && name) {
    GlTarget::FlushAll();
  }
  // Tested after the flush, which may itself have drawn into the depth buffer and set Gpu. After a
  // detach no flush is needed, as Attach ran the commands first, but the values may still have to
  // be read back here.
  if (depth && newer == Newer::Gpu && name) {
    gl_run([this] {
      glBindTexture(GL_TEXTURE_2D, name);
      glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 2);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, memory.data());
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    });
    newer = Newer::Both;
  }
  locked = true;
  if (pixels) *pixels = memory.data();
  if (p) *p = pitch;
  return D3D_OK;
}

// ------------------------------------------------------------ objects
class GlViewport : public OsD3DViewport {
 public:
  int32_t SetViewport2(const D3DViewport2& d) override {
    // Kept without effect on drawing: Execute covers the whole target, and the vertices come in
    // screen pixels already.
    data = d;
    return D3D_OK;
  }
  D3DViewport2 data;
};

class GlMaterial : public OsD3DMaterial {
 public:
  int32_t SetMaterial(const D3DMaterial& d) override {
    data = d;
    return D3D_OK;
  }
  int32_t GetHandle(OsD3DDevice* device, uint32_t* handle) override {
    if (!device || !handle) return DDERR_INVALIDPARAMS;
    static uint32_t next = 1;
    // The handle is given out at the first request and stays the same after that. Counting starts
    // at 1, so 0 can mean that there is none yet.
    if (!id) id = next++;
    *handle = id;
    return D3D_OK;
  }
  D3DMaterial data;
  uint32_t id = 0;
};

class GlDevice : public OsD3DDevice {
 public:
  explicit GlDevice(GlTarget* t) : target(t) {
    t->AddRef();
    // Direct3D's defaults for the states the back-end sets or relies on.
    state.stage[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    state.stage[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    state.stage[1][D3DTSS_COLOROP] = D3DTOP_DISABLE;
    state.stage[1][D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
    state.stage[1][D3DTSS_TEXCOORDINDEX] = 1;
    // With these defaults stage 0 multiplies the texture by the vertex colour, which is what
    // current means in the first stage, and takes alpha from the texture. Stage 1 stays off until
    // its colour operation is set.
    for (auto& st : state.stage) {
      st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
      st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
      st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      st[D3DTSS_MAGFILTER] = D3DTFG_POINT;
      st[D3DTSS_MINFILTER] = D3DTFG_POINT;
    }
  }
  // The textures can go before the flush, because the recorded snapshots hold references of their
  // own. The flush has to come before the target is released, which may delete it.
  ~GlDevice() override {
    for (auto*& t : textures)
      if (t) t->Release();
    for (auto* v : viewports) v->Release();
    target->Flush();
    target->Release();
  }

  int32_t EnumTextureFormats(D3DFormatCallback cb, void* ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    for (const DDPixelFormat* f : {&kFormat565, &kFormat1555, &kFormat4444})
      if (!cb(*f, ctx)) break;
    return D3D_OK;
  }
  int32_t AddViewport(OsD3DViewport* v) override {
    if (!v) return DDERR_INVALIDPARAMS;
    v->AddRef();
    viewports.push_back(v);
    return D3D_OK;
  }
  int32_t SetCurrentViewport(OsD3DViewport* v) override {
    // Only a viewport added before is accepted. The list already holds a reference to it, so
    // current needs none.
    if (std::find(viewports.begin(), viewports.end(), v) == viewports.end())
      return DDERR_INVALIDPARAMS;
    current = v;
    return D3D_OK;
  }
  int32_t BeginScene() override {
    if (inScene) return D3DERR_SCENE_IN_SCENE;
    if (target->Lost()) return DDERR_SURFACELOST;
    inScene = true;
    return D3D_OK;
  }
  // Runs nothing: a scene only decides whether DrawPrimitive is allowed, and the recorded draws
  // wait for the next flush.
  int32_t EndScene() override {
    if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene = false;
    return D3D_OK;
  }
  int32_t SetRenderState(uint32_t s, uint32_t v) override {
    if (s >= kD3DRenderStates) return DDERR_INVALIDPARAMS;
    // render starts at 0, so the value alone cannot show a repeat. Turning D3DRS_ZENABLE off as
    // the first call passes 0, equal to the stored 0, while zEnable is still true; set[s] makes
    // that call count.
    if (render[s] == v && set[s]) return D3D_OK;
    render[s] = v;
    set[s] = true;
    DrawState& d = state;
    switch (s) {
      case D3DRS_ZENABLE: d.zEnable = v != 0; break;
      case D3DRS_ZWRITEENABLE: d.zWrite = v != 0; break;
      case D3DRS_ZFUNC: d.zFunc = v; break;
      case D3DRS_ALPHABLENDENABLE: d.blend = v != 0; break;
      case D3DRS_SRCBLEND: d.src = v; break;
      case D3DRS_DESTBLEND: d.dst = v; break;
      case D3DRS_ALPHATESTENABLE: d.alphaTest = v != 0; break;
      // The shader compares alpha as 0 to 255, so just the low byte counts: 0x180 becomes 0x80.
      case D3DRS_ALPHAREF: d.alphaRef = v & 255; break;
      case D3DRS_ALPHAFUNC: d.alphaFunc = v; break;
      case D3DRS_CULLMODE: d.cull = v; break;
      case D3DRS_FILLMODE: d.fill = v; break;
      default: return D3D_OK;  // kept, with no effect on pre-transformed vertices
    }
    // Not reached by states that have no effect, so they do not cost the next draw a new snapshot.
    changed = true;
    return D3D_OK;
  }
  int32_t SetTextureStageState(uint32_t stage, uint32_t s, uint32_t v) override {
    if (stage >= kD3DStages || s >= kD3DStageStates) return DDERR_INVALIDPARAMS;
    if (state.stage[stage][s] != v) {
      state.stage[stage][s] = v;
      changed = true;
    }
    return D3D_OK;
  }
  int32_t SetTexture(uint32_t stage, OsD3DTexture* t) override {
    if (stage >= kD3DStages) return DDERR_INVALIDPARAMS;
    auto* tex = static_cast<GlTexture*>(t);
    // The new reference is taken before the old one is given back, or setting the same texture
    // again could delete it in between.
    if (tex) tex->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = tex;
    GlSurface* s = tex ? tex->surface : nullptr;
    // Another texture object for the same surface draws the same, so it needs no new snapshot.
    // state.tex takes no reference here: the texture kept in textures holds the surface.
    if (state.tex[stage] != s) {
      state.tex[stage] = s;
      changed = true;
    }
    return D3D_OK;
  }
  int32_t SetTransform(uint32_t which, const D3DMatrix& m) override {
    transforms[which] = m;
    return D3D_OK;
  }
  int32_t SetLightState(uint32_t s, uint32_t v) override {
    lightStates[s] = v;
    return D3D_OK;
  }
  int32_t DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                        uint32_t) override {
    if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    if (fvf != kD3DVertexFormat || (!vertices && count)) return DDERR_INVALIDPARAMS;
    if (target->Lost()) return DDERR_SURFACELOST;
    GLenum mode;
    switch (type) {
      case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; break;
      case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; break;
      case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; break;
      case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; break;
      default: return DDERR_INVALIDPARAMS;
    }
    // Comes after the type check, so an unknown type fails even without vertices.
    if (count == 0) return D3D_OK;
    // Hands over copies of the vertices and, when needed, of the state. changed can then be
    // cleared, since the target's latest snapshot matches this state.
    target->QueueDraw(mode, static_cast<const D3DTLVertex2*>(vertices), count, state, changed);
    changed = false;
    return D3D_OK;
  }

  GlTarget* target;
  DrawState state;
  bool changed = true;
  bool inScene = false;
  uint32_t render[kD3DRenderStates] = {};
  bool set[kD3DRenderStates] = {};
  GlTexture* textures[kD3DStages] = {nullptr, nullptr};
  std::vector<OsD3DViewport*> viewports;
  OsD3DViewport* current = nullptr;
  std::map<uint32_t, D3DMatrix> transforms;
  std::map<uint32_t, uint32_t> lightStates;
};

// The devices this layer lists: one that draws through the GL context, and
// one with an empty hardware description, as a software device has.
const uint8_t kHardwareGuid[16] = {0x53, 0x56, 0x33, 0x44, 0x47, 0x4c, 0x00, 0x01,
                                   0x8e, 0x2b, 0x41, 0x7d, 0x90, 0x15, 0x6a, 0x01};
const uint8_t kSoftwareGuid[16] = {0x53, 0x56, 0x33, 0x44, 0x47, 0x4c, 0x00, 0x02,
                                   0x8e, 0x2b, 0x41, 0x7d, 0x90, 0x15, 0x6a, 0x02};

class GlDirect3D : public OsDirect3D {
 public:
  int32_t EnumDevices(D3DDeviceCallback cb, void* ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    D3DDeviceDesc hw, sw;
    hw.colorModel = D3DCOLOR_RGB;
    hw.renderBitDepth = DDBD_16 | DDBD_32;
    hw.zBufferBitDepth = DDBD_16;
    sw = hw;
    const D3DDeviceDesc empty;
    // The hardware device is listed only if a context can be made. A callback that returns false
    // on it ends the list before the software device.
    if (gl_ready() && !cb(kHardwareGuid, "OpenGL 3D device", "OpenGL HAL", hw, empty, ctx))
      return D3D_OK;
    cb(kSoftwareGuid, "Software emulation", "RGB Emulation", empty, sw, ctx);
    return D3D_OK;
  }
  int32_t EnumZBufferFormats(const uint8_t*, D3DFormatCallback cb, void* ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    cb(kFormatD16, ctx);
    return D3D_OK;
  }
  int32_t CreateDevice(const uint8_t* guid, OsSurface* target, OsD3DDevice** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!guid || (memcmp(guid, kHardwareGuid, 16) != 0 && memcmp(guid, kSoftwareGuid, 16) != 0))
      return D3DERR_INVALID_DEVICE;
    if (!target) return DDERR_INVALIDPARAMS;
    // Both guids lead to the same GL device, so neither works without a context.
    if (!gl_ready()) return D3DERR_INVALID_DEVICE;
    // The target may exist already, for instance from attaching the depth buffer, and is then
    // shared; the new device adds its own reference.
    GlTarget* t = GlTarget::For(target);
    if (!t->Prepare()) return DDERR_INVALIDPARAMS;
    *out = new GlDevice(t);
    return D3D_OK;
  }
  int32_t CreateViewport(OsD3DViewport** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = new GlViewport;
    return D3D_OK;
  }
  int32_t CreateMaterial(OsD3DMaterial** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = new GlMaterial;
    return D3D_OK;
  }
  int32_t EvictManagedTextures() override {
    // Waiting draws still need their textures, and running them after the eviction would upload
    // those again. Flushing may also delete surfaces and so change the set, which must not happen
    // during the loop below.
    GlTarget::FlushAll();
    for (GlSurface* s : GlSurface::Textures()) s->Evict();
    return D3D_OK;
  }
};

class GlLayer : public OsD3DLayer {
 public:
  int32_t QueryDirect3D(OsDDraw* dd, OsDirect3D** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd) return DDERR_INVALIDOBJECT;
    *out = new GlDirect3D;
    return D3D_OK;
  }
  int32_t CreateSurface(OsDDraw* dd, const DDSurfaceDesc2& d, OsD3DSurface** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd) return DDERR_INVALIDOBJECT;
    const uint32_t need = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // The four fields have to be marked as filled in, and each side must be from 1 to 4096; a
    // texture side need not be a power of two.
    if ((d.flags & need) != need || d.width == 0 || d.height == 0 || d.width > 4096 ||
        d.height > 4096)
      return DDERR_INVALIDPARAMS;
    const DDPixelFormat& pf = d.pixelFormat;
    if (d.caps & DDSCAPS_ZBUFFER) {
      // 16 bits is the one depth accepted, matching what EnumZBufferFormats offers.
      if (!(pf.flags & DDPF_ZBUFFER) || pf.bitCount != 16) return DDERR_INVALIDPARAMS;
      *out = new GlSurface(true, (int)d.width, (int)d.height,
                           {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT});
      return D3D_OK;
    }
    if (!(d.caps & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
    TexFormat f;
    if (same_masks(pf, kFormat565))
      f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    else if (same_masks(pf, kFormat1555))
      f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    else if (same_masks(pf, kFormat4444))
      f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    else
      return DDERR_INVALIDPARAMS;
    *out = new GlSurface(false, (int)d.width, (int)d.height, f);
    return D3D_OK;
  }
  int32_t AddAttachedSurface(OsSurface* target, OsD3DSurface* depth) override {
    auto* z = static_cast<GlSurface*>(depth);
    if (!target || !z || !z->depth) return DDERR_INVALIDPARAMS;
    // One depth buffer serves one target at a time, and a target has one depth buffer: to exchange
    // it, DeleteAttachedSurface has to come first.
    if (z->attachedTo) return DDERR_CANNOTATTACHSURFACE;
    GlTarget* t = GlTarget::For(target);
    if (t->depth) return DDERR_CANNOTATTACHSURFACE;
    t->Attach(z);
    return D3D_OK;
  }
  int32_t DeleteAttachedSurface(OsSurface* target, OsD3DSurface* depth) override {
    auto it = GlTarget::All().find(target);
    if (it == GlTarget::All().end() || !depth || it->second->depth != depth)
      return DDERR_NOTFOUND;
    // Runs the waiting commands with the old depth buffer, then gives back the target's reference,
    // which may delete it if the caller holds none.
    it->second->Attach(nullptr);
    return D3D_OK;
  }
  int32_t ColorFill(OsSurface* target, uint32_t colour) override {
    auto it = GlTarget::All().find(target);
    // A surface no device or depth buffer has touched has no target, so its memory is filled
    // directly.
    if (it == GlTarget::All().end()) return os_surface_fill(target, (uint16_t)colour);
    if (!target || os_surface_is_lost(target)) return DDERR_SURFACELOST;
    // Recorded among the draws, so it takes effect in its place in their order. No scene is needed
    // for a fill.
    Command c{Command::ClearColour};
    c.value = colour;
    it->second->Queue(c);
    return D3D_OK;
  }
  int32_t DepthFill(OsD3DSurface* depth, uint32_t value) override {
    auto* z = static_cast<GlSurface*>(depth);
    if (!z || !z->depth) return DDERR_INVALIDPARAMS;
    if (z->lost) return DDERR_SURFACELOST;
    // An attached depth buffer may have draws waiting, so the fill joins the same queue behind
    // them.
    if (z->attachedTo) {
      Command c{Command::ClearDepth};
      c.value = value;
      z->attachedTo->Queue(c);
      return D3D_OK;
    }
    // Not attached, so memory is filled at once, row by row because the pitch is 16 bytes longer
    // than the row. The whole picture is replaced, so a newer GL copy need not be read back first.
    for (int y = 0; y < z->height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(z->memory.data() + (size_t)y * z->pitch);
      std::fill(row, row + z->width, (uint16_t)value);
    }
    z->newer = Newer::Cpu;
    return D3D_OK;
  }
};

OsD3DLayer* g_layer = nullptr;

}  // namespace

OsD3DLayer* os_d3d_layer() {
  static GlLayer gl_layer;
  // The GL layer stands in whenever no other is set. An installed layer is not owned and has to
  // outlive its use.
  return g_layer ? g_layer : &gl_layer;
}

void os_d3d_set_layer(OsD3DLayer* layer) { g_layer = layer; }

bool os_d3d_gl_available() { return gl_ready(); }

const char* os_d3d_gl_renderer() { return gl_ready() ? gl().renderer.c_str() : ""; }

void os_d3d_surface_set_lost(OsD3DSurface* surface) {
  // The checked cast leaves null, and a surface from another layer, alone.
  if (auto* s = dynamic_cast<GlSurface*>(surface)) s->lost = true;
}
