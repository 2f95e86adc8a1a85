#include "util/memory.hpp"

#include <malloc.h>

// The thread-caching allocator's C entry point, when the program is linked with it (the server is, except in
// sanitizer builds); without it the reference stays null.
extern "C" void MallocExtension_ReleaseFreeMemory() __attribute__((weak));

namespace orvella::memory {

void releaseFreeMemory() {
  if (MallocExtension_ReleaseFreeMemory) MallocExtension_ReleaseFreeMemory();
  else malloc_trim(0);
}

}  // namespace orvella::memory
