// ResourceBlob: one payload resource of the executable, read where the loader
// mapped it.
#pragma once

#include <cstdint>

#include "platform/handles.h"

struct ResourceBlob {
  std::uint32_t id;           // the number as the caller gave it
  std::uint32_t size;         // bytes in data: the resource's size as the system reports it
  const unsigned char* data;  // the module's mapped bytes, valid for the module's life; not owned
};

// The "QXDATA" resource numbered by the low 16 bits of `number` in `module`,
// as the loader mapped it: nothing is copied. Null when it cannot be found,
// loaded or mapped, or memory for the record runs out.
ResourceBlob* LoadResourceBlob(InstanceHandle module, std::uint32_t number);

// Releases the record; the mapped bytes stay with the module. Null does nothing.
void FreeResourceBlob(ResourceBlob* blob);

// Frees the blob it holds when it goes out of scope, also when a test stops
// a fatal exit and unwinds; the installer's exit ends the process at once.
class BlobOwner {
 public:
  explicit BlobOwner(ResourceBlob* blob) : blob_(blob) {}
  ~BlobOwner() { FreeResourceBlob(blob_); }
  BlobOwner(const BlobOwner&) = delete;
  BlobOwner& operator=(const BlobOwner&) = delete;
  ResourceBlob* get() const { return blob_; }

 private:
  ResourceBlob* blob_;
};
