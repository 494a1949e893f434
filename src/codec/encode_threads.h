// Threads for the encoder's parallel parse.
#pragma once

#include <atomic>

// The threads that run at once on this machine, at least 1; 1 where the run
// time has no threads (the Windows build of the tools).
unsigned EncodeThreadsAvailable();

// Runs `work(context)` on `count` threads at once, this one among them, and
// returns once every call has returned; where the run time has no threads,
// calls it once on this thread. Each call takes work until none is left, or
// until `*failed` is set: an exception that a call throws (out of memory)
// sets it, and is thrown again here once every call has returned.
void RunOnThreads(unsigned count, void (*work)(void*), void* context, std::atomic<bool>* failed);

// Gives up the processor for a moment: for a thread that waits on the others.
void PauseThread();
