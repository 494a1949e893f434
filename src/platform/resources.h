// Payload resources of the program's own executable: FindResourceA with the
// type name "QXDATA", SizeofResource, LoadResource, LockResource.
#pragma once

#include <cstdint>

#include "platform/handles.h"

struct PlatformResource;
using ResourceHandle = PlatformResource*;  // HRSRC on Windows; null means none

struct PlatformLoadedResource;
using LoadedResource = PlatformLoadedResource*;  // HGLOBAL on Windows; null means none

// The "QXDATA" resource whose identifier is `number`, in `module`; null when
// there is none. Any language is taken.
ResourceHandle FindPayloadResource(InstanceHandle module, std::uint16_t number);
std::uint32_t PayloadResourceSize(InstanceHandle module, ResourceHandle resource);
LoadedResource LoadPayloadResource(InstanceHandle module, ResourceHandle resource);
// The resource's bytes, owned by the module and never released; null on failure.
const unsigned char* LockPayloadResource(LoadedResource loaded);
