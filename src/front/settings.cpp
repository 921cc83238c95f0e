// The one Settings record of the run and its reset to the defaults.
#include "front/settings.h"

Settings settings;

void resetSettings() {
  settings = Settings();
}
