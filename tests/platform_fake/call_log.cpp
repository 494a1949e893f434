/*
 * Keeps the test platform's call log and decides what happens at each call. HostRecordCall is the
 * centre: it takes in the environment's kill request, runs due triggers, appends the line, then
 * asks the faults whether the call must fail. Triggers and faults hold their own counters, which
 * start at zero when a test adds them. HostResetPlatform empties these lists and then runs the
 * resets that other files registered.
 */
#include "platform_fake/call_log.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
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

struct Trigger {
  std::string name;
  int occurrence;
  int seen;
  std::function<void()> action;  // empty: kill the process
};

std::vector<Trigger>& Triggers() {
  static std::vector<Trigger> triggers;
  return triggers;
}

void KillNow() {
  kill(getpid(), SIGKILL);
  _exit(137);
}

// The environment is read once per process, so a request cleared by HostResetPlatform does not
// come back. The text splits at its last colon: "fwrite:3" kills at the third fwrite. A missing or
// non-positive number is ignored.
void ReadKillRequest() {
  static bool read = false;
  if (read) return;
  read = true;
  const char* request = std::getenv("QV_HOST_KILL_AT");
  if (request == nullptr) return;
  const std::string text = request;
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return;
  const int occurrence = std::atoi(text.c_str() + colon + 1);
  if (occurrence > 0) Triggers().push_back(Trigger{text.substr(0, colon), occurrence, 0, {}});
}

void RunTriggers(const std::string& name) {
  for (std::size_t i = 0; i < Triggers().size(); ++i) {
    Trigger& trigger = Triggers()[i];
    if (trigger.occurrence <= 0 || (trigger.name != name && trigger.name != "*")) continue;
    trigger.seen += 1;
    if (trigger.seen != trigger.occurrence) continue;
    if (!trigger.action) KillNow();
    // The action may add triggers and so move the vector's elements. It is therefore copied, and
    // its trigger disarmed, before it runs; calls it records itself cannot fire it again.
    std::function<void()> action = trigger.action;
    trigger.occurrence = 0;
    action();
  }
}

std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}

std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace

bool HostRecordCall(const std::string& line) {
  ReadKillRequest();
  const std::string name = FirstWord(line);
  RunTriggers(name);
  Calls().push_back(line);
  bool fail = false;
  // The loop goes on after a match so that every matching fault counts this call.
  for (Fault& fault : Faults()) {
    if (fault.name != name && fault.name != "*") continue;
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

void HostBeforeCall(const std::string& name, int occurrence, std::function<void()> action) {
  Triggers().push_back(Trigger{name, occurrence, 0, std::move(action)});
}

void HostKillAtCall(const std::string& name, int occurrence) {
  Triggers().push_back(Trigger{name, occurrence, 0, {}});
}

void HostOnReset(void (*reset)()) { Resets().push_back(reset); }

void HostResetPlatform() {
  HostClearCalls();
  HostClearFaults();
  Triggers().clear();
  for (void (*reset)() : Resets()) reset();
}
