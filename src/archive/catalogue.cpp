// Placeholder until the catalogue reader is built.
#include "archive/catalogue.h"

Catalogue catalogue;
