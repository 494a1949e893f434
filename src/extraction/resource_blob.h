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
