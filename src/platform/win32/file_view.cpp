/*
 * Maps a whole file read-only, so that its bytes are read through a pointer and a length until the
 * view is closed.
 */
#include "platform/file_view.h"

#include <windows.h>

#include <cstdint>

bool FileViewOpen(const char* path, FileView* view) {
  *view = FileView{};
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  // A pipe or console has no length to map and fails here. With a 32-bit size_t a 5 GB file is
  // refused rather than its length cut short.
  bool mapped = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length) != 0 &&
                static_cast<std::uint64_t>(length.QuadPart) <= SIZE_MAX;
  // Windows cannot map a file of zero bytes, so an empty one succeeds with the view as reset
  // above.
  if (mapped && length.QuadPart != 0) {
    // The view keeps the file mapped once both handles are closed.
    const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* bytes = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (mapping != nullptr) CloseHandle(mapping);
    mapped = bytes != nullptr;
    if (mapped) *view = FileView{static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(length.QuadPart)};
  }
  CloseHandle(file);
  return mapped;
}

void FileViewClose(FileView* view) {
  if (view->bytes != nullptr) UnmapViewOfFile(view->bytes);
  *view = FileView{};
}
