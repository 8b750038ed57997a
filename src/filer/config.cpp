// Placeholder for the configuration file: nothing is loaded or saved yet, so the built-in defaults hold.
// The configuration module replaces this file with the reader and writer of YEW.CFG.
#include "filer/filer.h"

const char* LoadConfig(const char* progPath) { return nullptr; }

const char* SaveConfig(const char* progPath) { return nullptr; }
