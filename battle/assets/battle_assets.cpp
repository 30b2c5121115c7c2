#include "battle/assets/battle_assets.h"

// The work buffers are the battle's for its whole life and reused by every
// load, so a fight's loading makes no allocations for them.
CBattleAssets::CBattleAssets()
    : m_fileBuffer(kFileBufferSize), m_pixelBuffer(kPixelBufferSize), m_modelBuffer(kModelBufferSize) {}

CBattleAssets::~CBattleAssets() = default;
