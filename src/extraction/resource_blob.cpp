/*
 * Copies a resource into a heap blob that the caller owns and gives back to FreeResourceBlob. The
 * struct and its data are separate allocations, so both must be freed.
 */
#include "extraction/resource_blob.h"

#include <cstdlib>
#include <cstring>

#include "platform/resources.h"

ResourceBlob* LoadResourceBlob(InstanceHandle module, std::uint32_t number) {
  // The mask affects only the lookup: number 0x10005 finds resource 5, while the blob's id stays
  // 0x10005.
  const ResourceHandle resource = FindPayloadResource(module, static_cast<std::uint16_t>(number & 0xFFFF));
  if (resource == nullptr) return nullptr;
  const std::uint32_t size = PayloadResourceSize(module, resource);
  const LoadedResource loaded = LoadPayloadResource(module, resource);
  if (loaded == nullptr) return nullptr;
  const unsigned char* bytes = LockPayloadResource(loaded);
  if (bytes == nullptr) return nullptr;
  ResourceBlob* blob = NewResourceBlob(number, size);
  if (blob == nullptr) return nullptr;
  if (size != 0) std::memcpy(blob->data, bytes, size);
  return blob;
}

// A data area of at least one byte, so that an empty resource is a blob too.
ResourceBlob* NewResourceBlob(std::uint32_t number, std::uint32_t size) {
  auto* blob = static_cast<ResourceBlob*>(std::calloc(1, sizeof(ResourceBlob)));
  if (blob == nullptr) return nullptr;
  blob->data = static_cast<unsigned char*>(std::calloc(size != 0 ? size : 1, 1));
  // The struct already exists here and must be freed, or a failed data allocation would leak it.
  if (blob->data == nullptr) {
    std::free(blob);
    return nullptr;
  }
  blob->id = number;
  blob->size = size;
  return blob;
}

void FreeResourceBlob(ResourceBlob* blob) {
  if (blob == nullptr) return;
  // The data goes first, because its pointer is read from the struct.
  std::free(blob->data);
  std::free(blob);
}
