#include "platform/file_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// Only the tools map files: `path` is a Unix path, taken as given.
bool FileViewOpen(const char* path, FileView* view) {
  *view = FileView{};
  const int file = open(path, O_RDONLY);
  if (file < 0) return false;
  struct stat status;
  bool mapped = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
  if (mapped && static_cast<std::uint64_t>(status.st_size) > SIZE_MAX) {
    errno = EFBIG;
    mapped = false;
  }
  if (mapped && status.st_size != 0) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the pages that the cache holds, mapped at once rather than one fault each
#endif
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    void* const bytes = mmap(nullptr, size, PROT_READ, flags, file, 0);
    mapped = bytes != MAP_FAILED;
    if (mapped) *view = FileView{static_cast<const unsigned char*>(bytes), size};
  }
  const int reason = errno;
  close(file);
  errno = reason;
  return mapped;
}

void FileViewClose(FileView* view) {
  if (view->bytes != nullptr) munmap(const_cast<unsigned char*>(view->bytes), view->size);
  *view = FileView{};
}
