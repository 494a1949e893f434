// The host's named mutexes: a set of names. A name that this process made,
// or that a test says another process holds, gives HeldElsewhere; a call
// failed through HostFailCall("CreateMutexA") gives Failed.
#pragma once

#include <string>

// Another process holds the mutex `name`.
void HostHoldNamedMutex(const std::string& name);
void HostClearNamedMutexes();
