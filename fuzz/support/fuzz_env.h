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

// The two memory pools for one input, through mem_pools_init as the game
// sets them up. The pools' heap blocks are kept from one input to the next
// (mem_pools_init reuses a block that is large enough): under the address
// sanitizer a fresh block of this size is a mapping of its own, and making
// and unmapping one per input cost more than the input itself. So that no
// input sees what the one before it left in a pool, both blocks are filled
// with the byte the sanitizer gives new heap memory. A global pool that ran
// full and moved on to fresh blocks is given back whole at pools_end.
void pools_begin(int32_t globalSize, int32_t localSize);
void pools_end();

// Stops the process with a message: an output buffer's guard was written.
[[noreturn]] void guard_broken(const char* what);

}  // namespace fuzz
