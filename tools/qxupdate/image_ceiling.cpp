/*
 * Turns the resource files the build made into one image size and, when that is too large, a
 * refusal line. CheckImageCeiling gathers the file sizes of the entries that bind a resource;
 * ImageCeilingRefusal rounds each up, adds the program's fixed share and returns an empty string
 * when the image fits.
 */
#include "image_ceiling.h"

#include "file_bytes.h"

// The outer remainder keeps a multiple of 8 unchanged: 13 gives 13 + 3 = 16, and 16 gives 16 + 0.
std::uint64_t PlacedResourceSize(std::uint64_t size) { return size + (8 - size % 8) % 8; }

std::string ImageCeilingRefusal(const std::string& path, const std::vector<std::uint64_t>& resourceSizes) {
  std::uint64_t resources = 0;
  for (const std::uint64_t size : resourceSizes) resources += PlacedResourceSize(size);
  const std::uint64_t image = resources + kProgramImage;
  if (image <= kLargestInstallerImage) return "";
  return path + ": the installer's image would be " + ByteText(image) + " (resources " + ByteText(resources) +
         ", program " + ByteText(kProgramImage) + "), above the " + ByteText(kLargestInstallerImage) +
         " that a player's 32-bit process can map beside what the run needs (the " +
         ByteText(kInstallerImageCeiling) + " measured under Wine, less a tenth and " +
         ByteText(kRunBesideImage) + ")";
}

bool CheckImageCeiling(const UpdateDescription& description, const std::string& resourceDirectory,
                       std::string* error) {
  std::vector<std::uint64_t> sizes;
  for (const DescribedEntry& entry : description.entries) {
    if (!BindsResource(entry)) continue;
    std::uint64_t size = 0;
    sizes.push_back(ReadableFileSize(ResourceFile(resourceDirectory, entry), &size) ? size : 0);
  }
  *error = ImageCeilingRefusal(description.path, sizes);
  return error->empty();
}
