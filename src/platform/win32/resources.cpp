/*
 * Reads a payload resource in steps that each build on the last: find it, ask its size or load it,
 * then lock it for its bytes. Loading and locking give null without asking Windows when the noted
 * call returns true.
 */
#include "platform/resources.h"
#include "platform/call_seam.h"

#include <windows.h>

ResourceHandle FindPayloadResource(InstanceHandle module, std::uint16_t number) {
  NotePlatformCall(PlatformCall::FindPayloadResource);
  return reinterpret_cast<ResourceHandle>(
      FindResourceA(reinterpret_cast<HMODULE>(module), MAKEINTRESOURCEA(number), "QXDATA"));
}

std::uint32_t PayloadResourceSize(InstanceHandle module, ResourceHandle resource) {
  NotePlatformCall(PlatformCall::PayloadResourceSize);
  // Zero is also what SizeofResource gives on failure.
  return SizeofResource(reinterpret_cast<HMODULE>(module), reinterpret_cast<HRSRC>(resource));
}

LoadedResource LoadPayloadResource(InstanceHandle module, ResourceHandle resource) {
  if (NotePlatformCall(PlatformCall::LoadPayloadResource)) return nullptr;
  return reinterpret_cast<LoadedResource>(
      LoadResource(reinterpret_cast<HMODULE>(module), reinterpret_cast<HRSRC>(resource)));
}

const unsigned char* LockPayloadResource(LoadedResource loaded) {
  if (NotePlatformCall(PlatformCall::LockPayloadResource)) return nullptr;
  // LockResource holds no lock, so nothing has to be undone; the pointer is good while the module
  // stays loaded.
  return static_cast<const unsigned char*>(LockResource(reinterpret_cast<HGLOBAL>(loaded)));
}
