/*
 * Logs platform calls as text lines and decides whether the call being logged must fail.
 * HostRecordCall appends the line, takes its first word as the call's name and checks it against
 * the faults armed by HostFailCall. HostResetPlatform empties both lists, then runs the callbacks
 * other files registered.
 */
#include "platform/host/call_log.h"

#include <map>

namespace {

struct Fault {
  std::string name;
  int occurrence;  // 0: every call
  int seen;
};

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

std::vector<Fault>& Faults() {
  static std::vector<Fault> faults;
  return faults;
}

// Built on first use, so a static initializer in another file can register a callback whatever the
// initialization order.
std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}

std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace

bool HostRecordCall(const std::string& line) {
  Calls().push_back(line);
  const std::string name = FirstWord(line);
  bool fail = false;
  for (Fault& fault : Faults()) {
    if (fault.name != name && fault.name != "*") continue;
    // Counting starts when the fault is armed: occurrence 2 lets the first matching call pass and
    // fails the second alone.
    fault.seen += 1;
    if (fault.occurrence == 0 || fault.seen == fault.occurrence) fail = true;
  }
  return fail;
}

const std::vector<std::string>& HostCalls() { return Calls(); }

std::vector<std::string> HostCallsNamed(const std::string& name) {
  std::vector<std::string> named;
  for (const std::string& line : Calls())
    if (FirstWord(line) == name) named.push_back(line);
  return named;
}

void HostClearCalls() { Calls().clear(); }

void HostFailCall(const std::string& name, int occurrence) {
  Faults().push_back(Fault{name, occurrence, 0});
}

void HostClearFaults() { Faults().clear(); }

void HostOnReset(void (*reset)()) { Resets().push_back(reset); }

void HostResetPlatform() {
  HostClearCalls();
  HostClearFaults();
  for (void (*reset)() : Resets()) reset();
}
