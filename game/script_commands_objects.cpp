// Commands 256-418: map objects, sprites, stage tables and stage changes.
#include "game/script_system.h"

// The object commands are not built yet: until they are, none is registered
// and a call runs the machine's empty command.
void RegisterObjectCommands() {}
