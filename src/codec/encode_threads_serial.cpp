// The Windows build's compiler has no std::thread: one thread does it all.
#include "codec/encode_threads.h"

unsigned EncodeThreadsAvailable() { return 1; }

void RunOnThreads(unsigned, void (*work)(void*), void* context, std::atomic<bool>*) { work(context); }

// One thread never waits: it appends each block before it takes the next.
void PauseThread() {}
