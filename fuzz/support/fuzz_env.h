// What every fuzz target shares: a private game folder that is the current
// directory (the game reads its data from there), emptied before each input
// so that nothing one input wrote is seen by the next, and a writer that
// puts data files into it under their data names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz {

// Makes the folder at the first call and enters it; empties it on every call.
void fresh_game_folder();
// Writes a file under its data name ("SHAPE\A.SHP"), making its folders.
void put_file(std::string_view name, const uint8_t* data, size_t size);
inline void put_file(std::string_view name, std::string_view text) {
  put_file(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Splits the input at every occurrence of the separator (which is dropped).
std::vector<std::string_view> split(const uint8_t* data, size_t size, std::string_view separator);

// Stops the process with a message: an output buffer's guard was written.
[[noreturn]] void guard_broken(const char* what);

}  // namespace fuzz
