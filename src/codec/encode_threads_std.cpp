/*
 * Runs one work function on the calling thread and up to count - 1 new ones, then rethrows the
 * first exception caught.
 */
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/encode_threads.h"

unsigned EncodeThreadsAvailable() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

void RunOnThreads(unsigned count, void (*work)(void*), void* context, std::atomic<bool>* failed) {
  std::mutex failure_lock;
  std::exception_ptr failure;
  // An exception leaving a std::thread's function would terminate the program, so it is kept here
  // for the caller.
  const auto guarded = [&] {
    try {
      work(context);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      failed->store(true);
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (unsigned i = 1; i < count; ++i) {
    try {
      threads.emplace_back(guarded);
    } catch (const std::system_error&) {
      break;  // fewer threads take the same work
    }
  }
  guarded();
  // The threads use this frame's locals, so all must end first; after that, failure needs no lock.
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

void PauseThread() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }
