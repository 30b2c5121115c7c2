// Battle model files from a readable text form, and back.
//
// The file (little-endian, no gaps): a 16-bit head word the game does not
// read; the material, vertex, face, key-frame and action counts (32 bits
// each); per material 9 colour bytes (not read by the game), the
// double-sided byte and the texture and transparency names (a length byte,
// then the bytes); 16-byte faces (a, b, c, material number); per key frame
// one 36-byte record per vertex (x, y, z, u, v, an unused float, nx, ny,
// nz); per action a 16-bit name length and the name, the loop byte, a 32-bit
// key count and the keys (frame index, time; 32 bits each).
//
// The text form, one statement a line; '#' starts a comment outside quotes:
//   head N                 the head word (default 0)
//   material [double[=N]] [texture=NAME] [alpha=NAME] [colors=RRGGBB,RRGGBB,RRGGBB]
//                          materials are numbered 0, 1, ... in line order;
//                          "double" sets the double-sided byte to 1 (=N to
//                          another value); texture and alpha name files under
//                          the game's Texture folder; colors are the three
//                          unused colours (default black)
//   vertices N             vertices in every key frame (default: as many as
//                          the first frame has)
//   face A B C [M]         vertex indices and material number (default 0),
//                          as the file stores them
//   frame                  starts a key frame; the "v" lines that follow are
//                          its vertices, in order
//   v X Y Z U V NX NY NZ [W]
//                          position, texture coordinates, normal, and the
//                          unused float (default 0)
//   action NAME loop|once|loop=N [FRAME:TIME ...]
//                          a named action and its keys: key-frame index and
//                          time in updates; the game finds names in any case
// A NAME is one word of printable ASCII without '"' or '#', or a quoted
// string in which \\, \" and \xNN stand for a backslash, a quote and any
// byte (Big5 names are written so). Numbers take C forms (0x1F, -3, 0.25).
// The printer writes the same form back, floats with all their digits, so
// that a printed file builds again to the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modelmake {

struct Material {
  uint8_t colors[9] = {};
  uint8_t doubleSided = 0;
  std::string texture, alpha;
};
struct Vertex {
  float x = 0, y = 0, z = 0, u = 0, v = 0, unused = 0, nx = 0, ny = 0, nz = 0;
};
struct Face {
  uint32_t a = 0, b = 0, c = 0, material = 0;
};
struct Key {
  uint32_t frame = 0;
  int32_t time = 0;
};
struct Action {
  std::string name;
  uint8_t loop = 1;
  std::vector<Key> keys;
};
struct Model {
  uint16_t head = 0;
  std::vector<Material> materials;
  uint32_t vertices = 0;
  std::vector<Face> faces;
  std::vector<std::vector<Vertex>> frames;  // each of `vertices` vertices
  std::vector<Action> actions;
};

// False with "line N: what" in *error.
bool parse_text(std::string_view text, Model* out, std::string* error);
std::string print_text(const Model& model);

// The file's bytes, exactly as the model says (nothing is checked).
std::vector<uint8_t> write_model(const Model& model);
// False with a reason when the bytes end before what their counts say.
// Bytes after the last action (which the game passes over) are counted in
// *rest when it is given.
bool read_model(const std::vector<uint8_t>& bytes, Model* out, std::string* error, size_t* rest = nullptr);

// What the game's reader would refuse in the model (at most 32 materials,
// names of up to 119 bytes, action names of up to 255, indices within their
// counts, 4096 key frames and actions, 3,022,321 bytes); empty when nothing.
std::string check(const Model& model);

}  // namespace modelmake
