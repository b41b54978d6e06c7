#pragma once
// The heap's free pages back to the system: glibc keeps freed memory in its arenas (a worker
// thread's arena too) until asked.

namespace shared::sys {

// One trim runs at a time: asked while one runs, it returns at once and the running one goes over
// the heap again when done.
void give_back_free_heap();
// The same on a thread of its own (here when none can be started): a large heap takes a while.
void give_back_free_heap_elsewhere();

}  // namespace shared::sys
