#include "platform/named_mutex.h"

#include <set>
#include <string>

#include "platform_fake/call_log.h"
#include "platform_fake/host_named_mutex.h"

namespace {

std::set<std::string>& Held() {
  static std::set<std::string> names;
  return names;
}

const bool registered = (HostOnReset(&HostClearNamedMutexes), true);

}  // namespace

MutexHold HoldNamedMutex(const char* name) {
  if (HostRecordCall(std::string("CreateMutexA ") + name)) return MutexHold::Failed;
  return Held().insert(name).second ? MutexHold::Taken : MutexHold::HeldElsewhere;
}

void HostHoldNamedMutex(const std::string& name) { Held().insert(name); }

void HostClearNamedMutexes() { Held().clear(); }
