#include "update/patch/patch_applier.h"

int main() { return patch_main(); }
