// Event blocks of a stage's .MAP file: the input is one block, read by
// CEventTable::Deserialize; every list it gave is walked for each of the 16
// kinds, the walks of two kinds interleaved.
#include <cstdint>
#include <vector>

#include "game/event_list.h"

namespace {
volatile uint32_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CEventTable table;
  uint32_t sum = 0;
  if (table.Deserialize(data, size)) {
    // Ids the lists may have: small ones, and the first list's own.
    std::vector<int32_t> ids;
    for (int32_t id = -2; id < 64; ++id) ids.push_back(id);
    if (size >= 8) ids.push_back(static_cast<int32_t>(data[4] | data[5] << 8 | data[6] << 16 |
                                                      static_cast<uint32_t>(data[7]) << 24));
    for (int32_t id : ids) {
      CEventList* list = table.Find(id);
      if (!list) continue;
      sum += static_cast<uint32_t>(list->GetType());
      for (int32_t kind = 0; kind < kEventKinds; ++kind) {
        const EventRecord* a = list->FindFirst(kind);
        const EventRecord* b = list->FindFirst((kind + 1) % kEventKinds);
        while (a || b) {
          if (a) sum += static_cast<uint32_t>(a->number) + static_cast<uint32_t>(a->args[4]);
          if (b) sum += static_cast<uint32_t>(b->kind);
          a = a ? list->FindNext(kind) : nullptr;
          b = b ? list->FindNext((kind + 1) % kEventKinds) : nullptr;
        }
      }
    }
    sum += static_cast<uint32_t>(table.Count());
  }
  g_sink = sum;
  return 0;
}
