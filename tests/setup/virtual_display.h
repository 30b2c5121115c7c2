// A private virtual X display for the dialog's tests: an Xvfb of our own,
// started on first use with a display number it picks itself, and stopped
// when the test program ends. Tests skip where Xvfb is not installed; an
// installed one that gives no display is a failure.
#pragma once
#include <string>

// Whether Xvfb is on the PATH.
bool virtual_display_installed();
// The display name (":N"), or empty when Xvfb is missing or does not start;
// DISPLAY is set to it.
const std::string& virtual_display();
