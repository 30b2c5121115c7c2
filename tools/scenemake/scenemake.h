// Builds test scenes from a readable description, one command a line ('#'
// starts a comment):
//   material <flags> <dark> <light> <highlight> <fraction> <opacity>
//       colours as hex words 0xBBGGRR00 (red in bits 8-15); materials are
//       numbered 0, 1, ... in the order of their lines
//   sphere <radius> <rings> <segments> <material> <x> <y> <z>
//       a mesh of rings x segments quads (2 triangles each), normals outward
//   grid <cells> <size> <material> <x> <y> <z>
//       a flat cells x cells ground in the plane y, texture coordinates one
//       per cell, normals up
//   frames <n> <amplitude>
//       the last mesh gets n - 1 more key frames, frame k scaling y by
//       1 + amplitude x sin(k)
//   action <name> <loop|once> <frame>:<time> ...
//       on the last mesh
//   light <type> <colour> <range> <x> <y> <z>
//   shadow          the last mesh casts a shadow on y = 0 from the first light
//   particles <n>   a particle node of n slots
//   move <x> <y> <z>, turn <ax> <ay> <az> <angle>
//       on the last mesh's local matrix
#pragma once

#include <string>
#include <vector>

class CScene;
class CSceneManager;
class CMeshNode;
class CLight;
class CShadowNode;
class CParticleNode;

struct BuiltScene {
  std::vector<int> materials;  // table indices, in description order
  std::vector<CMeshNode*> meshes;
  std::vector<CLight*> lights;
  std::vector<CShadowNode*> shadows;
  std::vector<CParticleNode*> particles;
  int triangles = 0;
  std::string error;  // empty on success; else "line N: what"
};

// Adds what the description says to the scene (materials to the manager).
bool scene_build(CSceneManager* manager, CScene* scene, const std::string& text, BuiltScene* out);
