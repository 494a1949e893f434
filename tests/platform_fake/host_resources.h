// The host's payload resources: a table that a test fills. The calls are
// recorded as "FindResourceA 102", "SizeofResource 102", "LoadResource 102"
// and "LockResource 102"; a failed FindResourceA, LoadResource or
// LockResource gives null, as a missing or unmappable resource would.
#pragma once

#include <cstdint>
#include <string>

void HostAddResource(std::uint16_t number, const std::string& bytes);
void HostClearResources();
