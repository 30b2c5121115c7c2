// Settings-store values written as text on a command line.
#pragma once
#include <cstdint>
#include <string>

// type is "dword" (decimal or 0x hex), "sz" or "hex" (pairs of digits);
// false when the text does not fit the type.
bool reg_value_from_text(const char* type, const char* text, uint32_t* regType,
                         std::string* bytes);
// The value as regtool prints it: a decimal number, the text, or hex pairs.
std::string reg_value_to_text(uint32_t regType, const void* data, uint32_t size);
