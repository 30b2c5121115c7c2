// The scene's lighting and drawing: vertex lights, the bucket walk, and faces
// and point sprites through the renderer.
#include <algorithm>
#include <cmath>

#include "gfx3d/renderer.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

namespace {
// A float colour or alpha into a byte: capped at 255; negative or not a
// number gives 0.
inline uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return (uint8_t)v;
}

inline uint8_t add_sat(uint8_t c, int32_t add) { return (uint8_t)std::min(255, c + add); }

struct ClipVertex {
  float x, y, z, u, v, u2, v2;
  float alpha, red, green, blue;  // whole numbers 0..255
};

ClipVertex from_scene(const SceneVertex& s) {
  return {s.x, s.y, s.z, s.u, s.v, 0, 0, (float)s.alpha, (float)s.red, (float)s.green,
          (float)s.blue};
}

// The point where the edge p -> q meets the plane; false when there is none
// to place. Only an edge with an end at no finite depth has none: a NaN
// depth, or an infinite one at p, where the parameter comes out as inf / inf
// (every face clipped with such a vertex has an edge of either kind).
// Clamping the parameter would put the crossing at one end of the edge, a
// point the face does not have (a NaN depth has no right end to pick), and
// leaving out just this crossing would draw the face cut along a chord.
// Either way the shape on screen would be made up, so the caller draws no
// part of the face, as for a face wholly outside the planes. This also
// keeps the lit colours, which index the material's ramps, whole numbers
// within 0..255.
bool crossing(const ClipVertex& p, const ClipVertex& q, float plane, ClipVertex* out) {
  const float t = (plane - p.z) / (q.z - p.z);
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  auto lerp = [t](float a, float b) { return a + (b - a) * t; };
  auto lerpByte = [t](float a, float b) { return std::trunc(a + (b - a) * t); };
  *out = {lerp(p.x, q.x), lerp(p.y, q.y), plane, lerp(p.u, q.u), lerp(p.v, q.v),
          lerp(p.u2, q.u2), lerp(p.v2, q.v2), lerpByte(p.alpha, q.alpha),
          lerpByte(p.red, q.red), lerpByte(p.green, q.green), lerpByte(p.blue, q.blue)};
  return true;
}

// Sutherland-Hodgman against one plane of z: keep = z >= plane (near) or
// z <= plane (far). At most one vertex more than came in; 0 when an edge
// has no crossing to place.
int clip(const ClipVertex* in, int n, ClipVertex* out, float plane, bool near) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[(i + 1) % n];
    const bool pin = near ? p.z >= plane : p.z <= plane;
    const bool qin = near ? q.z >= plane : q.z <= plane;
    if (pin) out[m++] = p;
    if (pin != qin && !crossing(p, q, plane, &out[m++])) return 0;
  }
  return m;
}
}  // namespace

void CScene::LightVertices(const CMatrix& view) {
  for (const CLight* light : m_lights) {
    if (!light) continue;
    const uint32_t type = light->m_type;
    if (type != LIGHT_AMBIENT && type != LIGHT_POINT && type != LIGHT_POINT_RANGE &&
        type != LIGHT_FACING)
      continue;
    const int32_t lr = color_red(light->m_color), lg = color_green(light->m_color),
                  lb = color_blue(light->m_color);
    float p[3];
    view.TransformPoint(light->m_position, p);
    for (int32_t i = 0; i < m_vertexUsed; ++i) {
      SceneVertex& v = m_vertices[i];
      if (type == LIGHT_AMBIENT) {
        v.red = add_sat(v.red, lr), v.green = add_sat(v.green, lg), v.blue = add_sat(v.blue, lb);
        continue;
      }
      float d[3] = {p[0] - v.x, p[1] - v.y, p[2] - v.z};
      const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (type == LIGHT_POINT_RANGE && !(dist <= light->m_range)) continue;
      // A light on the vertex has no direction: it lights nothing (and a
      // facing light leaves it black).
      const bool has = dist > 0.0f && std::isfinite(dist);
      float dot = -1.0f;
      if (has) {
        const float dir[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
        dot = v.nx / 16384.0f * dir[0] + v.ny / 16384.0f * dir[1] + v.nz / 16384.0f * dir[2];
        if (!(dot == dot)) dot = -1.0f;
      }
      if (type == LIGHT_FACING) {
        const bool facing = has && dot >= 0.0f;
        v.red = facing ? (uint8_t)lr : 0;
        v.green = facing ? (uint8_t)lg : 0;
        v.blue = facing ? (uint8_t)lb : 0;
        continue;
      }
      if (!(dot >= 0.0f)) continue;
      float f = std::min(dot, 1.0f);
      if (type == LIGHT_POINT_RANGE) {
        const float r = light->m_range;
        f = dist <= 0.75f * r ? 1.0f : (r - dist) / (r - 0.75f * r);
      }
      v.red = add_sat(v.red, (int32_t)(lr * f));
      v.green = add_sat(v.green, (int32_t)(lg * f));
      v.blue = add_sat(v.blue, (int32_t)(lb * f));
    }
  }
}

void CScene::LightImmediate(SceneVertex* vertices, int32_t n, const CMatrix& view) const {
  for (const CLight* light : m_lights) {
    if (!light || (light->m_type != LIGHT_AMBIENT && light->m_type != LIGHT_POINT)) continue;
    const int32_t lr = color_red(light->m_color), lg = color_green(light->m_color),
                  lb = color_blue(light->m_color);
    float p[3];
    view.TransformPoint(light->m_position, p);
    for (int32_t i = 0; i < n; ++i) {
      SceneVertex& v = vertices[i];
      float f = 1.0f;
      if (light->m_type == LIGHT_POINT) {
        const float d[3] = {p[0] - v.x, p[1] - v.y, p[2] - v.z};
        const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(dist > 0.0f)) continue;
        f = v.nx / 16384.0f * (d[0] / dist) + v.ny / 16384.0f * (d[1] / dist) +
            v.nz / 16384.0f * (d[2] / dist);
        if (!(f >= 0.0f)) continue;
        f = std::min(f, 1.0f);
      }
      v.red = add_sat(v.red, (int32_t)(lr * f));
      v.green = add_sat(v.green, (int32_t)(lg * f));
      v.blue = add_sat(v.blue, (int32_t)(lb * f));
    }
  }
}

void CScene::DrawBuckets() {
  if (!m_renderer) return;
  auto walk = [this](int32_t head) {
    for (int32_t i = head; i != -1; i = m_records[i].next) {
      const DrawRecord& r = m_records[i];
      m_renderer->Enable(r.enable);
      m_renderer->Disable(r.disable);
      if (!(r.enable & 64)) m_renderer->Disable(64);
      const SceneFace& f = m_faces[r.face];
      if (f.IsSprite())
        DrawSprite(f, r);
      else
        DrawFace(f, r);
    }
  };
  for (int b = 0; b < kDepthBuckets; ++b) walk(m_opaque[b]);
  for (int b = kDepthBuckets - 1; b >= 0; --b) walk(m_transparent[b]);
}

void CScene::Project(float x, float y, float z, float* sx, float* sy) const {
  const int32_t hw = (m_right - m_left + 1) / 2, hh = (m_bottom - m_top + 1) / 2;
  *sx = (float)hw * x / (z * m_horizontal) + (float)m_left + (float)hw;
  *sy = (float)hh * y / (-z * m_vertical) + (float)m_top + (float)hh;
}

void CScene::DrawFace(const SceneFace& f, const DrawRecord& r) {
  // Indices from a bad model must not reach past this frame's vertices.
  if (f.a < 0 || f.b < 0 || f.c < 0 || f.a >= m_vertexUsed || f.b >= m_vertexUsed ||
      f.c >= m_vertexUsed)
    return;
  DrawTriangle(m_vertices[f.a], m_vertices[f.b], m_vertices[f.c], f.material, r.red, r.green,
               r.blue, r.alpha);
}

void CScene::DrawTriangle(const SceneVertex& a, const SceneVertex& b, const SceneVertex& c,
                          int32_t material, float rf, float gf, float bf, float alpha) {
  const CMaterial* mat = m_manager ? m_manager->GetMaterial(material) : nullptr;
  ClipVertex tri[3] = {from_scene(a), from_scene(b), from_scene(c)};
  const SceneVertex* src[3] = {&a, &b, &c};
  const bool sphere = mat && (mat->m_flags & MATERIAL_SPHERE_MAP);
  const bool second = mat && mat->m_texture2 != -1;
  for (int k = 0; k < 3; ++k) {
    const float su = (src[k]->nx / 16384.0f + 1.0f) * 0.5f;
    const float sv = (1.0f - src[k]->ny / 16384.0f) * 0.5f;
    if (sphere) tri[k].u = su, tri[k].v = sv;
    if (second) tri[k].u2 = su, tri[k].v2 = sv;
  }
  ClipVertex nearOut[4], farOut[5];
  const int n = clip(tri, 3, nearOut, kNearPlane, true);
  if (n < 3) return;
  const float maxZ = std::max({a.z, b.z, c.z});
  const ClipVertex* poly = nearOut;
  int count = n;
  if (!(maxZ <= m_far)) {
    count = clip(nearOut, n, farOut, m_far, false);
    poly = farOut;
    if (count < 3) return;
  }
  float sx[5], sy[5];
  for (int i = 0; i < count; ++i) Project(poly[i].x, poly[i].y, poly[i].z, &sx[i], &sy[i]);
  if (mat && !(mat->m_flags & MATERIAL_DOUBLE_SIDED)) {
    const float cross = (sx[1] - sx[0]) * (sy[2] - sy[1]) - (sy[1] - sy[0]) * (sx[2] - sx[1]);
    if (!(cross > 0.0f)) return;
  }
  CRenderer& R = *m_renderer;
  R.Begin(mat && (mat->m_flags & MATERIAL_OUTLINE) ? 5 : 4);
  for (int i = 0; i < count; ++i) {
    const ClipVertex& v = poly[i];
    float red = v.red, green = v.green, blue = v.blue;
    if (mat) {
      // Intensities that are not numbers (a vertex or normal from a file
      // that holds none) take the ramps' first entry.
      red = mat->m_red[to_byte(v.red)];
      green = mat->m_green[to_byte(v.green)];
      blue = mat->m_blue[to_byte(v.blue)];
      if (mat->m_flags & MATERIAL_ADDITIVE) R.Enable(64);
      R.BindTexture(mat->m_texture == -1 ? 0 : mat->m_texture);
      R.BindTexture2(mat->m_texture2 == -1 ? 0 : mat->m_texture2);
    } else {
      R.BindTexture(0);
      R.BindTexture2(0);
    }
    R.Color(to_byte(std::trunc(red * rf)), to_byte(std::trunc(green * gf)),
            to_byte(std::trunc(blue * bf)), to_byte(std::trunc(v.alpha * alpha)));
    if (mat) {
      if (second)
        R.TexCoord4(v.u, v.v, v.u2, v.v2);
      else
        R.TexCoord2(v.u, v.v);
    }
    R.Vertex3(sx[i], sy[i], v.z);
  }
  R.End();
  R.Disable(64);
}

void CScene::DrawSprite(const SceneFace& f, const DrawRecord& r) {
  if (f.b < 0 || f.b >= m_vertexUsed) return;
  const SceneVertex& v = m_vertices[f.b];
  float sx, sy;
  Project(v.x, v.y, v.z, &sx, &sy);
  const int32_t hw = (m_right - m_left + 1) / 2;
  const float h = (float)hw * f.SpriteSize() / (2.0f * v.z * m_horizontal);
  const CMaterial* mat = m_manager ? m_manager->GetMaterial(f.material) : nullptr;
  CRenderer& R = *m_renderer;
  R.Begin(3);
  if (mat) {
    if (mat->m_flags & MATERIAL_ADDITIVE) R.Enable(64);
    R.BindTexture((mat->m_flags & MATERIAL_TEXTURED) && mat->m_texture != -1 ? mat->m_texture : 0);
    R.BindTexture2(0);
  }
  R.Color(to_byte(std::trunc(r.red * 255.0f)), to_byte(std::trunc(r.green * 255.0f)),
          to_byte(std::trunc(r.blue * 255.0f)), to_byte(std::trunc((float)v.alpha * r.alpha)));
  R.TexCoord2(0, 0);
  R.Vertex3(sx - h, sy - h, v.z);
  R.TexCoord2(0, 1);
  R.Vertex3(sx - h, sy + h, v.z);
  R.TexCoord2(1, 1);
  R.Vertex3(sx + h, sy + h, v.z);
  R.TexCoord2(1, 0);
  R.Vertex3(sx + h, sy - h, v.z);
  R.End();
  R.Disable(64);
}
