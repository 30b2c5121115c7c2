// The millisecond clock the whole system reads (the stand-in for the system
// tick count). Tests switch it to a manual clock they set and advance.
#pragma once
#include <cstdint>

uint32_t os_tick_count();  // milliseconds, wraps around in 32 bits
void os_sleep(uint32_t ms);  // on the manual clock this advances the clock

void os_clock_set_manual(bool manual);
bool os_clock_is_manual();
void os_clock_set(uint32_t ms);
void os_clock_advance(uint32_t ms);
