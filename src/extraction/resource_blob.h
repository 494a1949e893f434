// ResourceBlob: the heap copy of one payload resource of the executable.
#pragma once

#include <cstdint>

#include "platform/handles.h"

struct ResourceBlob {
  std::uint32_t id;     // the number as the caller gave it
  std::uint32_t size;   // bytes in data: the resource's size as the system reports it
  unsigned char* data;  // owned
};

// Copies the "QXDATA" resource numbered by the low 16 bits of `number` out of
// `module`. Null when it cannot be found, loaded or mapped, or memory runs out.
ResourceBlob* LoadResourceBlob(InstanceHandle module, std::uint32_t number);

// A blob with `size` zero bytes; null when memory runs out.
ResourceBlob* NewResourceBlob(std::uint32_t number, std::uint32_t size);

// Releases the blob and its data; null does nothing.
void FreeResourceBlob(ResourceBlob* blob);
