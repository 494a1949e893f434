// What the test platform offers tests: the calls the core made, in order, and
// faults to inject into them. Each platform call of the test platform records one
// line that starts with the Win32 name it stands for, such as
// "RegOpenKeyExA HKLM SOFTWARE\Tavistrand\Quorvelle".
#pragma once

#include <functional>
#include <string>
#include <vector>

// Records `line` and tells whether the call named by its first word must fail.
bool HostRecordCall(const std::string& line);

const std::vector<std::string>& HostCalls();
// The recorded lines whose first word is `name`.
std::vector<std::string> HostCallsNamed(const std::string& name);
void HostClearCalls();

// Makes the `occurrence`-th call (counted from 1 after this request) named
// `name` fail; occurrence 0 makes every such call fail. "*" names every call.
void HostFailCall(const std::string& name, int occurrence = 0);
void HostClearFaults();

// Runs `action` just before the `occurrence`-th call (counted from 1 after
// this request) named `name` ("*": any call) is recorded; it runs once.
void HostBeforeCall(const std::string& name, int occurrence, std::function<void()> action);

// Kills the process with SIGKILL just before the `occurrence`-th call named
// `name` ("*": any call) takes effect, as a power cut or a killed task would
// end it. The environment variable QV_HOST_KILL_AT="name:occurrence" asks the
// same of a program at its first recorded call.
void HostKillAtCall(const std::string& name, int occurrence);

// Ends what one test set up: calls, faults, and every table of the test platform
// that has a reset of its own registered here.
void HostResetPlatform();
void HostOnReset(void (*reset)());
