// Binds the engine's entry point on POSIX systems: the stand-in engine linked into the program,
// or, when ZORBINEL_ENGINE names a shared library, that library's entry point, loaded at
// start-up with dlopen and taken by the symbol that ZORBINEL_ENGINE_SYMBOL names
// (kEngineEntrySymbol when it is not set).
#include <dlfcn.h>

#include <cstdlib>

#include "console/console_output.h"
#include "engine/engine_binding.h"
#include "standin/standin_engine.h"

EngineEntryPoint EngineEntry = StandInEngineCall;

namespace {

constexpr char kLibraryVariable[] = "ZORBINEL_ENGINE";
constexpr char kSymbolVariable[] = "ZORBINEL_ENGINE_SYMBOL";

// The entry point's name, or null after saying why there is none.
const char* EntrySymbol() {
  const char* symbol = getenv(kSymbolVariable);
  if (symbol == nullptr) return kEngineEntrySymbol;
  if (symbol[0] != '\0') return symbol;
  PrintError(
      "%s is set but empty: give the name of the engine library's entry point, or unset "
      "it for %s\n",
      kSymbolVariable, kEngineEntrySymbol);
  return nullptr;
}

}  // namespace

int BindEngine() {
  const char* library = getenv(kLibraryVariable);
  if (library == nullptr) return 0;  // the stand-in linked in
  if (library[0] == '\0') {
    PrintError(
        "%s is set but empty: give the path or name of the engine library, or unset it "
        "for the built-in stand-in engine\n",
        kLibraryVariable);
    return 1;
  }
  const char* symbol = EntrySymbol();
  if (symbol == nullptr) return 1;
  // Every symbol the library needs is resolved now, so that a missing one stops the program
  // here rather than in the middle of a run.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    PrintError("Unable to load the engine library: %s\n", why != nullptr ? why : library);
    return 1;
  }
  void* entry = dlsym(handle, symbol);
  if (entry == nullptr) {
    PrintError("The engine library %s has no symbol %s (%s names its entry point)\n", library,
               symbol, kSymbolVariable);
    dlclose(handle);
    return 1;
  }
  // The library stays loaded until the process ends: the entry point is called to the last.
  EngineEntry = reinterpret_cast<EngineEntryPoint>(entry);
  return 0;
}
