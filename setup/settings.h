// The display choice in the game's settings store: "Hardware" always,
// "D3DDevice", "DeviceName", "GUID" and "ID" for a chosen device. The game
// reads back "Hardware" and "ID".
#pragma once
#include <cstdint>

class DisplayDeviceList;

extern const char kSetupKey[];

// The identifier as "%08X-%04X-%04X-%02X...": its first 32-bit part and two
// 16-bit parts (little-endian in the bytes), then the eight last bytes; 35
// characters and the terminator.
void FormatDeviceGuid(const uint8_t guid[16], char out[36]);

// With no key both stay as they are; otherwise each is -1 unless its value
// can be read.
void LoadSettings(int32_t* renderMode, int32_t* deviceIndex);

// Writes nothing when the key cannot be created or written.
void SaveSettings(int32_t renderMode, int32_t deviceIndex, const DisplayDeviceList& devices);
