#include "update/sfx/sfx_program.h"

int main() { return sfx_main(); }
