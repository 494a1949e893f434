// A named mutex that the process keeps until it ends: CreateMutexA.
#pragma once

enum class MutexHold {
  Taken,          // this process made it and keeps it
  HeldElsewhere,  // it exists already: another process holds it
  Failed          // it could be neither made nor opened
};

// Makes the mutex `name`, not owned, and keeps its handle open until the
// process ends, which releases it whichever way the process ends.
// HeldElsewhere when it existed before the call (ERROR_ALREADY_EXISTS), or
// exists under an access list that lets this process not open it
// (ERROR_ACCESS_DENIED); the handle of an existing one is closed again.
MutexHold HoldNamedMutex(const char* name);
