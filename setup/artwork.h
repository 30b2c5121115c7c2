// The settings program's picture and icon, drawn at start-up: a dusk
// landscape in 256 colours and a small emblem.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr int kSetupPictureWidth = 254;
inline constexpr int kSetupPictureHeight = 106;

// Rows of width x 3 bytes, red, green, blue, top row first.
std::vector<uint8_t> MakeSetupPicture();
// Rows of size x 4 bytes, red, green, blue, alpha, top row first.
std::vector<uint8_t> MakeSetupIcon(int size);
