// The display devices the settings program offers: those of the display
// layer that draw 3D, in the layer's own order, which the game's 3D back-end
// enumerates too, so a stored index or identifier names the same device in
// both programs.
#pragma once
#include <cstdint>
#include <vector>

struct OsDisplayDevice;

// What the display layer publishes about one device, laid out as the
// identifier records the choice was first stored from.
struct DisplayDeviceIdentifier {
  char driver[512];
  char description[512];
  uint32_t driverVersionLow;
  uint32_t driverVersionHigh;
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subSysId;
  uint32_t revision;
  uint8_t guid[16];  // the device identifier the settings store keeps
};
static_assert(sizeof(DisplayDeviceIdentifier) == 1064);

// The device itself, then its host adapter (the same device here: the layer
// has no add-on cards).
struct DisplayDeviceRecord {
  DisplayDeviceIdentifier device;
  DisplayDeviceIdentifier host;
};
static_assert(sizeof(DisplayDeviceRecord) == 2128);

class DisplayDeviceList {
 public:
  int GetCount() const { return static_cast<int>(m_records.size()); }
  // Null when i is outside 0 .. count - 1.
  const char* GetDescription(int i) const;
  const uint8_t* GetIdentifier(int i) const;
  void Add(const DisplayDeviceRecord& record) { m_records.push_back(record); }

 private:
  std::vector<DisplayDeviceRecord> m_records;
};

// A record for one device of the display layer (both identifiers filled).
DisplayDeviceRecord MakeDisplayDeviceRecord(const OsDisplayDevice& device);

// Appends every 3D-capable device of the display layer. The layer is part of
// the program, so there is always one to ask: true. A device that cannot be
// opened ends the list there.
bool EnumerateDisplayDevices(DisplayDeviceList* list);
