/*
 * Keeps payload resources in one in-memory table and serves them through the platform's find,
 * size, load and lock steps. A test fills the table with HostAddResource. The same entry pointer
 * then travels from find to lock, merely cast between handle types. Each step is recorded first,
 * and except for the size step a true result from HostRecordCall makes it return null.
 */
#include "platform/resources.h"

#include <map>
#include <string>

#include "platform_fake/call_log.h"
#include "platform_fake/host_resources.h"

// A found resource is its table entry; a loaded one, the same entry.
struct PlatformResource {
  std::uint16_t number;
  std::string bytes;
};

namespace {

std::map<std::uint16_t, PlatformResource>& Table() {
  static std::map<std::uint16_t, PlatformResource> table;
  return table;
}

// Its initializer registers the clearing function at start-up; Table() builds its map on first
// use, so initialization order does not matter.
const bool registered = (HostOnReset(&HostClearResources), true);

}  // namespace

void HostAddResource(std::uint16_t number, const std::string& bytes) {
  Table()[number] = PlatformResource{number, bytes};
}

void HostClearResources() { Table().clear(); }

ResourceHandle FindPayloadResource(InstanceHandle, std::uint16_t number) {
  if (HostRecordCall("FindResourceA " + std::to_string(number))) return nullptr;
  const auto found = Table().find(number);
  // Map nodes do not move when others are added, so this pointer holds until HostClearResources.
  return found == Table().end() ? nullptr : &found->second;
}

std::uint32_t PayloadResourceSize(InstanceHandle, ResourceHandle resource) {
  HostRecordCall("SizeofResource " + std::to_string(resource->number));
  return static_cast<std::uint32_t>(resource->bytes.size());
}

LoadedResource LoadPayloadResource(InstanceHandle, ResourceHandle resource) {
  if (HostRecordCall("LoadResource " + std::to_string(resource->number))) return nullptr;
  return reinterpret_cast<LoadedResource>(resource);
}

const unsigned char* LockPayloadResource(LoadedResource loaded) {
  auto* resource = reinterpret_cast<PlatformResource*>(loaded);
  if (HostRecordCall("LockResource " + std::to_string(resource->number))) return nullptr;
  return reinterpret_cast<const unsigned char*>(resource->bytes.data());
}
