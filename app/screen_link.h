// What the game window asks of the screen services.
#pragma once
#include <cstdint>

// Set to ask for a screenshot; the next presented frame takes and clears it.
extern int32_t g_screenshotRequest;
