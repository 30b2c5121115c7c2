#pragma once
// The debugger-output stand-in: one line of debug text, to stderr.
void os_debug_output(const char* text);
