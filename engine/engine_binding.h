// The one place that binds the engine's entry point to an engine.
#pragma once

#include "mkde/entry_point.h"

// The bound entry point. Tests may point it at a scripted engine.
extern EngineEntryPoint EngineEntry;

// Binds EngineEntry before the first call. Returns 0, or 1 after writing why the engine could
// not be bound through PrintError (console/console_output.h).
int BindEngine();
