#pragma once

namespace orvella::memory {

// Hands memory the allocator keeps free back to the system. After a large request the freed pages would
// otherwise stay with the process: the thread-caching allocator the server links keeps them for reuse, and
// so does the C library's for what lies below its top. Costs a walk over the free lists: call it after
// large work, not per request.
void releaseFreeMemory();

}  // namespace orvella::memory
