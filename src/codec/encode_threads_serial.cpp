// The Windows build's compiler has no std::thread: one thread does it all.
#include "codec/encode_threads.h"

unsigned EncodeThreadsAvailable() { return 1; }

void RunOnThreads(unsigned, void (*work)(void*), void* context) { work(context); }
