// scenemake DESCRIPTION: builds the described scene and lists what it holds
// (see scenemake.h for the description's commands).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"
#include "tools/scenemake/scenemake.h"

int main(int argc, char** argv) {
  // Help is looked for in all the arguments first, so -h wins even beside an unknown option or a
  // wrong count.
  for (int a = 1; a < argc; ++a) {
    const std::string word = argv[a];
    if (word == "-h" || word == "--help") {
      std::printf("usage: scenemake DESCRIPTION\n");
      return 0;
    }
  }
  // A lone - passes this test and is then taken as a file name. Exit code 2 stands for a wrong
  // command line, 1 for a file or description that fails.
  for (int a = 1; a < argc; ++a)
    if (argv[a][0] == '-' && argv[a][1] != 0) {
      std::fprintf(stderr, "scenemake: unknown option %s\n", argv[a]);
      return 2;
    }
  if (argc != 2) {
    std::fprintf(stderr, "usage: scenemake DESCRIPTION\n");
    return 2;
  }
  std::ifstream f(argv[1]);
  if (!f) {
    std::fprintf(stderr, "scenemake: cannot open %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << f.rdbuf();
  CSceneManager manager(nullptr);
  CScene* scene = manager.CreateScene();
  BuiltScene built;
  // scene_build stops at the first line it cannot use, so a faulty description prints its error
  // and no counts.
  if (!scene_build(&manager, scene, text.str(), &built)) {
    std::fprintf(stderr, "scenemake: %s: %s\n", argv[1], built.error.c_str());
    return 1;
  }
  // The triangles are those scene_build added up for spheres and grids; key frames add none.
  std::printf("materials %zu\nmeshes %zu\ntriangles %d\nlights %zu\nshadows %zu\nparticle nodes %zu\n",
              built.materials.size(), built.meshes.size(), built.triangles, built.lights.size(),
              built.shadows.size(), built.particles.size());
  for (size_t i = 0; i < built.meshes.size(); ++i)
    std::printf("mesh %zu: %d vertices, %d faces, %d frames, %d actions\n", i,
                built.meshes[i]->VertexCount(), built.meshes[i]->FaceCount(),
                built.meshes[i]->GetFrameCount(), built.meshes[i]->ActionCount());
  return 0;
}
