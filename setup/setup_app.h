// The settings program's application: it runs the dialog once, modally, and
// then the program ends whatever the dialog returned.
#pragma once

class CSetupApp {
 public:
  // The program's exit code: 0, or 1 when there is no display to show on.
  int Run(int argc, char** argv);
};
