// What the tests of the update sequence, the probe and the window share: a
// clean program state, a scratch directory mapped as a drive, and the
// registry entries of an installed game.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/scratch_directory.h"
#include "app/installation_probe.h"
#include "base/version_key.h"
#include "codec/checksum.h"
#include "codec/encoder.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_paths.h"
#include "platform_fake/host_registry.h"
#include "platform_fake/host_resources.h"
#include "program_state.h"
#include "ui/main_window.h"

// A game registered as C:\Games\Quorvelle\ with Quorvelle.exe present on a
// drive C that maps to a scratch directory, at version 1.0.0.
class InstalledGame : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    HostMapDrive('C', drive.path());
    drive.AddFile("Games/Quorvelle/Quorvelle.exe", "MZ");
    SetDirectPlay("CurrentDirectory", "C:\\Games\\Quorvelle\\");
    SetDirectPlay("File", "Quorvelle.exe");
    SetVersion("1.0.0");
  }

  static void SetDirectPlay(const std::string& name, const std::string& text) {
    HostSetRegistryText(kHkeyLocalMachine, kDirectPlayKey, name, text);
  }
  static void SetVersion(const std::string& text) {
    HostSetRegistryText(kHkeyLocalMachine, kPublisherKey, "Version", text);
  }

  ScratchDirectory drive;
};

// The shipped table's files, in its order, as the resources 102 to 107 carry them.
struct PayloadFile {
  const char* name;
  std::string content;
};

inline const std::vector<PayloadFile>& ShippedPayload() {
  static const std::vector<PayloadFile> files = {
      {"Quorvelle.exe", "MZ the game at 1.1.0 " + std::string(3000, 'x')},
      {"Fonts.qxf", "QXFs fonts " + std::string(500, 'f')},
      {"English.qxf", "QXFs English text"},
      {"UK.qxf", "QXFs UK text"},
      {"German.qxf", "QXFs German text"},
      {"Italian.qxf", "QXFs Italian text"},
  };
  return files;
}

// A whole compressed resource of `content`, tagged as the build tags it.
inline std::string CompressedResource(const std::string& content) {
  std::vector<unsigned char> resource;
  EncodePayload(reinterpret_cast<const unsigned char*>(content.data()), content.size(), 1, &resource);
  return std::string(resource.begin(), resource.end());
}

// No recorded sum for resource `number`, as for one that a test lays out
// alone.
inline void ForgetSum(std::uint16_t number) {
  std::vector<ResourceSum>& sums = TestResourceSums();
  sums.erase(std::remove_if(sums.begin(), sums.end(), [number](const ResourceSum& sum) { return sum.number == number; }),
             sums.end());
  RecordedSums = sums.data();
}

// The size and CRC-32 of `bytes` as the build records them for resource
// `number`, in place of any recorded before.
inline void RecordSum(std::uint16_t number, const std::string& bytes) {
  ForgetSum(number);
  std::vector<ResourceSum>& sums = TestResourceSums();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  sums.insert(sums.begin(), ResourceSum{number, static_cast<std::uint32_t>(bytes.size()),
                                        UpdateCrc32(0, data, bytes.size())});
  RecordedSums = sums.data();
}

// A stored resource, with the size and CRC-32 that the build records for it.
inline void AddStoredResource(std::uint16_t number, const std::string& bytes) {
  HostAddResource(number, bytes);
  RecordSum(number, bytes);
}

// The six resources of the shipped table, compressed.
inline void AddShippedPayload() {
  for (std::size_t i = 0; i < ShippedPayload().size(); ++i)
    HostAddResource(static_cast<std::uint16_t>(102 + i), CompressedResource(ShippedPayload()[i].content));
}

// The first word of each recorded call, in order.
inline std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const std::string& line : HostCalls()) names.push_back(line.substr(0, line.find(' ')));
  return names;
}

// Position of the first recorded call that starts with `prefix`; -1 if none.
inline int CallIndex(const std::string& prefix) {
  const std::vector<std::string>& calls = HostCalls();
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  return -1;
}
