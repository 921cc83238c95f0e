#include "front/settings.h"

Settings settings;

void resetSettings() { settings = Settings(); }
