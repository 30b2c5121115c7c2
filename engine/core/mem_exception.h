// The system's one exception: out of memory, thrown by the program's
// operator new as a pointer to one static instance and caught as
// CMemException* by the loaders, the start-up and the program entry.
#pragma once

class CMemException {};

CMemException* mem_exception();
