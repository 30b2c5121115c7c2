/*
 * Computes the setup picture and icon pixel by pixel, with no stored image. The picture picks a
 * palette index for each pixel, letting sky, moon and ridges overwrite one another in that order,
 * and then looks up the colour; the index ranges in MakeSetupPicture must therefore match the
 * layout that palette() fills. The icon blends its colours directly and has no palette.
 */
#include "setup/artwork.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
struct Rgb {
  uint8_t r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto m = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(x + (y - x) * t));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// 256 colours, as the picture always had: 160 of sky, three ridges of 24,
// and 24 of the moon's glow.
std::array<Rgb, 256> palette() {
  std::array<Rgb, 256> p{};
  for (int i = 0; i < 160; ++i) {
    double t = i / 159.0;
    p[static_cast<size_t>(i)] = t < 0.6 ? mix({18, 24, 64}, {120, 70, 120}, t / 0.6)
                                        : mix({120, 70, 120}, {250, 170, 90}, (t - 0.6) / 0.4);
  }
  const Rgb ridge[3][2] = {{{70, 60, 110}, {110, 90, 130}},
                           {{40, 36, 78}, {70, 60, 100}},
                           {{16, 18, 40}, {34, 34, 64}}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 24; ++i)
      p[static_cast<size_t>(160 + k * 24 + i)] = mix(ridge[k][0], ridge[k][1], i / 23.0);
  for (int i = 0; i < 24; ++i)
    p[static_cast<size_t>(232 + i)] = mix({200, 180, 170}, {255, 248, 220}, i / 23.0);
  return p;
}

// Gives the crest as a fraction of the height from the top, so larger values lie lower. The waves
// add at most 0.16 either way: ridge 0 stays between 0.29 and 0.61.
double ridge_height(int k, double x) {
  const double base[3] = {0.45, 0.62, 0.80};
  double h = base[k];
  h += 0.09 * std::sin(x * (0.021 + 0.007 * k) + 1.3 * k);
  h += 0.05 * std::sin(x * (0.057 + 0.011 * k) + 0.4 * k);
  h += 0.02 * std::sin(x * (0.19 + 0.05 * k));
  return h;
}
}  // namespace

std::vector<uint8_t> MakeSetupPicture() {
  const std::array<Rgb, 256> pal = palette();
  const int w = kSetupPictureWidth, h = kSetupPictureHeight;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  const double moonX = w * 0.72, moonY = h * 0.26, moonR = h * 0.11;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double fy = static_cast<double>(y) / h;
      int index = std::clamp(static_cast<int>(fy / 0.85 * 159), 0, 159);
      const double d = std::hypot(x - moonX, y - moonY);
      // The disc runs from entry 255 at its centre to 248 at its rim. The halo fades from 244 to
      // 232 at 2.2 radii; at 1.75 radii it is 236.
      if (d < moonR)
        index = 255 - static_cast<int>(d / moonR * 8);
      else if (d < moonR * 2.2)
        index = std::max(index, 232 + static_cast<int>((1 - (d - moonR) / (moonR * 1.2)) * 12));
      // Ridges go from far to near, so a nearer one covers those behind it and the moon. Shading
      // moves one entry per sixtieth of the height: 0.11 below the crest gives step 6.
      for (int k = 0; k < 3; ++k) {
        const double top = ridge_height(k, x);
        if (fy >= top)
          index = 160 + k * 24 + std::clamp(static_cast<int>((fy - top) * 60), 0, 23);
      }
      const Rgb c = pal[static_cast<size_t>(index)];
      uint8_t* p = &out[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return out;
}

std::vector<uint8_t> MakeSetupIcon(int size) {
  if (size <= 0) return {};
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4, 0);
  const double c = (size - 1) / 2.0, r = size * 0.46;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c);
      if (d > r) continue;
      Rgb col = mix({250, 170, 90}, {18, 24, 64}, static_cast<double>(y) / size);
      if (static_cast<double>(y) / size > 0.55 + 0.1 * std::sin(x * 6.0 / size))
        col = {16, 18, 40};
      // The rim is a sixteenth of the size but at least one pixel: 2 at size 32, 1 at size 8.
      // Coming last, it stays visible over the ground.
      if (d > r - std::max(1.0, size / 16.0)) col = {230, 220, 200};
      uint8_t* p = &out[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = col.r;
      p[1] = col.g;
      p[2] = col.b;
      p[3] = 255;
    }
  }
  return out;
}
