// SVSetup: chooses software 3D or a 3D accelerator for the game, stores the
// choice and can start the game.
#include "setup/setup_app.h"

int main(int argc, char** argv) {
  CSetupApp app;
  return app.Run(argc, argv);
}
