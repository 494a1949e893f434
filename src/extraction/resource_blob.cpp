/*
 * Finds, loads and locks a resource, then points a small calloc'd record at the mapped bytes, so
 * freeing the record never touches them.
 */
#include "extraction/resource_blob.h"

#include <cstdlib>

#include "platform/resources.h"

ResourceBlob* LoadResourceBlob(InstanceHandle module, std::uint32_t number) {
  // The search uses 16 bits: number 0x10005 looks up resource 5, while id keeps 0x10005.
  const ResourceHandle resource = FindPayloadResource(module, static_cast<std::uint16_t>(number & 0xFFFF));
  if (resource == nullptr) return nullptr;
  const std::uint32_t size = PayloadResourceSize(module, resource);
  const LoadedResource loaded = LoadPayloadResource(module, resource);
  if (loaded == nullptr) return nullptr;
  const unsigned char* bytes = LockPayloadResource(loaded);
  if (bytes == nullptr) return nullptr;
  auto* blob = static_cast<ResourceBlob*>(std::calloc(1, sizeof(ResourceBlob)));
  if (blob == nullptr) return nullptr;
  blob->id = number;
  blob->size = size;
  blob->data = bytes;
  return blob;
}

void FreeResourceBlob(ResourceBlob* blob) { std::free(blob); }
