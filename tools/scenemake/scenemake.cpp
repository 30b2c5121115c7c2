/*
 * Reads a scene description line by line and adds the nodes and materials it asks for to a scene,
 * noting each in a BuiltScene. The newest sphere or grid stays the current mesh, and the frames,
 * action, shadow, move and turn commands work on it, so the order of the lines matters. Materials
 * and lights must likewise come before the lines that use them. The first faulty line ends the
 * build with its number in the error; what earlier lines added stays in the scene.
 */
#include "tools/scenemake/scenemake.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

namespace {

// Returns false so that a caller can record the error and leave in one statement.
bool fail(BuiltScene* out, int line, const std::string& what) {
  out->error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Each row has one vertex more than it has segments: the last column repeats the place of the
// first, but with u = 1 instead of 0, so the texture closes without running backwards. With 2
// rings and 4 segments that makes 3 x 5 = 15 vertices and 16 faces.
CMeshNode* make_sphere(CScene* scene, float r, int rings, int segments, int material) {
  const int cols = segments + 1, rows = rings + 1;
  CMeshNode* m = scene->AddMesh(nullptr, rows * cols, rings * segments * 2);
  m->AddKeyFrame();
  for (int a = 0; a < rows; ++a)
    for (int b = 0; b < cols; ++b) {
      // th runs from the top pole (+y) down to the bottom one, ph once around the y axis. The unit
      // vector they give is the normal, and r times it the position.
      const float th = 3.14159265f * (float)a / (float)rings;
      const float ph = 6.2831853f * (float)b / (float)segments;
      const float nx = std::sin(th) * std::cos(ph), ny = std::cos(th), nz = std::sin(th) * std::sin(ph);
      const int i = a * cols + b;
      m->SetVertex(i, r * nx, r * ny, r * nz, (float)b / (float)segments, (float)a / (float)rings);
      m->SetNormal(i, nx, ny, nz);
    }
  int f = 0;
  for (int a = 0; a < rings; ++a)
    for (int b = 0; b < segments; ++b) {
      // Corners of the quad: i1 is the next column, i3 the next row, i2 both. With 4 segments the
      // first quad is 0, 1, 6, 5. In the pole rows two corners share a place, so one of the two
      // triangles there has no area but still counts as a face.
      const int i0 = a * cols + b, i1 = i0 + 1, i2 = i0 + cols + 1, i3 = i0 + cols;
      m->SetFace(f++, i0, i1, i2, material);
      m->SetFace(f++, i0, i2, i3, material);
    }
  return m;
}

CMeshNode* make_grid(CScene* scene, int cells, float size, int material) {
  const int side = cells + 1;
  CMeshNode* m = scene->AddMesh(nullptr, side * side, cells * cells * 2);
  m->AddKeyFrame();
  // Centres the grid on the origin: 4 cells of size 2 run from -4 to 4.
  const float half = size * (float)cells / 2;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int k = j * side + i;
      m->SetVertex(k, (float)i * size - half, 0, (float)j * size - half, (float)i, (float)j);
      m->SetNormal(k, 0, 1, 0);
    }
  int f = 0;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const int k = j * side + i;
      // In this order the cross product of the first two edges points up, along the normal, as it
      // points outward on the sphere.
      m->SetFace(f++, k, k + side, k + side + 1, material);
      m->SetFace(f++, k, k + side + 1, k + 1, material);
    }
  return m;
}

// Key frames 1..n-1 of the last mesh: frame 0 with y scaled.
void add_frames(CMeshNode* m, int n, float amplitude) {
  const int V = m->VertexCount();
  // The pose is copied before any frame is added, so each new frame scales the same base and not
  // the frame before it. With amplitude 0.5, frame 1 scales y by about 1.42 and frame 2 by about
  // 1.45; n = 1 adds nothing.
  std::vector<SceneVertex> base(V);
  m->SetActionIndex(-1);
  for (int i = 0; i < V; ++i) m->GetPoseVertex(i, &base[i]);
  for (int k = 1; k < n; ++k) {
    m->AddKeyFrame();
    const float s = 1.0f + amplitude * std::sin((float)k);
    for (int i = 0; i < V; ++i) {
      const SceneVertex& v = base[i];
      m->SetVertex(i, v.x, v.y * s, v.z, v.u, v.v);
      m->SetNormal(i, v.nx, v.ny, v.nz);
    }
  }
}

}  // namespace

bool scene_build(CSceneManager* manager, CScene* scene, const std::string& text, BuiltScene* out) {
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  CMeshNode* last = nullptr;
  // Maps a material's number in the description to its index in the manager's table; a number not
  // defined by an earlier line gives -1.
  auto material_index = [&](int n) { return n >= 0 && n < (int)out->materials.size() ? out->materials[n] : -1; };
  while (std::getline(in, raw)) {
    ++line;
    if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream ls(raw);
    std::string cmd;
    // Blank lines and lines with only a comment are skipped, but they still count towards the line
    // number in errors.
    if (!(ls >> cmd)) continue;
    if (cmd == "material") {
      std::string flags, dark, light, high;
      float fraction = 0, opacity = 1;
      if (!(ls >> flags >> dark >> light >> high >> fraction >> opacity)) return fail(out, line, "material needs 6 values");
      auto hex = [](const std::string& s) { return (uint32_t)std::strtoul(s.c_str(), nullptr, 0); };
      out->materials.push_back(manager->AddMaterial(hex(flags), hex(dark), hex(light), hex(high), fraction, opacity));
    } else if (cmd == "sphere" || cmd == "grid") {
      float a = 0, x = 0, y = 0, z = 0, size = 0;
      int n1 = 0, n2 = 0, mat = 0;
      if (cmd == "sphere") {
        if (!(ls >> a >> n1 >> n2 >> mat >> x >> y >> z) || n1 < 1 || n2 < 1 || n1 * n2 > 100000)
          return fail(out, line, "sphere needs radius, rings, segments, material, x, y, z");
        last = make_sphere(scene, a, n1, n2, material_index(mat));
        out->triangles += n1 * n2 * 2;
      } else {
        if (!(ls >> n1 >> size >> mat >> x >> y >> z) || n1 < 1 || n1 > 300)
          return fail(out, line, "grid needs cells, size, material, x, y, z");
        last = make_grid(scene, n1, size, material_index(mat));
        out->triangles += n1 * n1 * 2;
      }
      // Only the node's matrix moves; the vertices stay around the mesh's own origin.
      last->Translate(x, y, z);
      out->meshes.push_back(last);
    } else if (cmd == "frames") {
      int n = 0;
      float amp = 0;
      if (!last || !(ls >> n >> amp) || n < 1 || n > 64) return fail(out, line, "frames needs a mesh, a count and an amplitude");
      add_frames(last, n, amp);
    } else if (cmd == "action") {
      std::string name, mode, key;
      if (!last || !(ls >> name >> mode) || (mode != "loop" && mode != "once"))
        return fail(out, line, "action needs a mesh, a name and loop or once");
      // The keys are collected first because AddAction wants their number. In 3:250, atoi stops at
      // the colon and gives 3, and the text after the colon gives 250.
      std::vector<CAction::Key> keys;
      while (ls >> key) {
        const size_t colon = key.find(':');
        if (colon == std::string::npos) return fail(out, line, "a key is frame:time");
        keys.push_back({std::atoi(key.c_str()), std::atoi(key.c_str() + colon + 1)});
      }
      CAction* a = last->AddAction(name.c_str(), (int)keys.size(), mode == "loop");
      for (size_t i = 0; i < keys.size(); ++i) a->m_keys[i] = keys[i];
    } else if (cmd == "light") {
      uint32_t type = 0;
      std::string colour;
      float range = 0, x = 0, y = 0, z = 0;
      if (!(ls >> type >> colour >> range >> x >> y >> z)) return fail(out, line, "light needs type, colour, range, x, y, z");
      CLight* l = scene->AddLight(type, (uint32_t)std::strtoul(colour.c_str(), nullptr, 0), range);
      if (!l) return fail(out, line, "no free light slot");
      l->Move(x, y, z);
      out->lights.push_back(l);
    } else if (cmd == "shadow") {
      // The shadow always takes the first light of the description, however many follow.
      if (!last || out->lights.empty()) return fail(out, line, "shadow needs a mesh and a light");
      const float origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
      CShadowNode* s = scene->AddShadow(last, origin, up);
      s->SetLight(out->lights[0]);
      out->shadows.push_back(s);
    } else if (cmd == "particles") {
      int n = 0;
      if (!(ls >> n) || n < 1 || n > 100000) return fail(out, line, "particles needs a count");
      out->particles.push_back(scene->AddParticleNode(nullptr, n));
    } else if (cmd == "move" || cmd == "turn") {
      float v[4] = {0, 0, 0, 0};
      // A move takes three numbers and a turn four, the axis and then the angle.
      const int want = cmd == "move" ? 3 : 4;
      for (int i = 0; i < want; ++i)
        if (!(ls >> v[i])) return fail(out, line, cmd + " needs " + std::to_string(want) + " numbers");
      if (!last) return fail(out, line, cmd + " needs a mesh");
      if (cmd == "move")
        last->Translate(v[0], v[1], v[2]);
      else
        last->Rotate(v[0], v[1], v[2], v[3]);
    } else {
      return fail(out, line, "unknown command \"" + cmd + "\"");
    }
  }
  return true;
}
