#include "battle/core/path_finder.h"

CPathFinder::CPathFinder() {}
CPathFinder::~CPathFinder() {}
bool CPathFinder::IsPassable(int32_t, int32_t) const { return false; }
int32_t CPathFinder::Search(int32_t, int32_t, int32_t, int32_t, bool) { return 0; }
bool CPathFinder::FindFirst(int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*) { return false; }
bool CPathFinder::Next(int32_t*, int32_t*) { return false; }
