#include "filebase/max_prm.h"

#include <optional>

#include "core/byte_buffer.h"
#include "core/file_ops.h"
#include "core/path.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr uint8_t kIdByte = 'M';
constexpr uint8_t kVersion = 9;
constexpr size_t kFlagsOffset = 0x1F7;
// Files larger than this are no parameter file; refusing them keeps a
// wrong MaxPrm statement from loading a huge file.
constexpr uint64_t kMaxImageSize = 1 << 20;

// Where the fields of each layout sit. The Unix port keeps one drive
// instead of 26 in a bit field before 0x1FF, so everything after it is 3
// bytes lower.
struct LayoutOffsets {
  MaxLayout layout;
  uint16_t heap_offset;  // the size of the fixed part
  size_t system_path;
  size_t echo_toss_log;
  size_t file_area;
};
constexpr LayoutOffsets kLayouts[] = {
    {MaxLayout::kDos, 0x33D, 0x229, 0x27D, 0x339},
    {MaxLayout::kUnix, 0x33A, 0x226, 0x27A, 0x336},
};

// The heap text whose 16-bit offset sits at `field`; nullopt when the
// offset or the text's end lies outside the image or the text is too long.
std::optional<std::string> HeapText(std::string_view image, size_t heap,
                                    size_t field) {
  ByteReader reader(image);
  reader.Skip(field);
  const uint16_t offset = reader.U16();
  if (!reader.ok() || heap + offset >= image.size()) return std::nullopt;
  const std::string_view rest = image.substr(heap + offset);
  const size_t end = rest.find('\0');
  if (end == std::string_view::npos || end > kMaxPrmTextLimit) {
    return std::nullopt;
  }
  return std::string(rest.substr(0, end));
}

}  // namespace

const char* MaxLayoutName(MaxLayout layout) {
  return layout == MaxLayout::kDos ? "DOS/OS2" : "Unix x86_64";
}

MaxPrmResult MaxPrmFile::Load(std::string_view path) {
  const std::string name = AddExtension(path, ".PRM");
  OpenOptions options;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file = OpenSharedRetry(name, options, kRetriesDefault);
  if (!file) return MaxPrmResult::kCannotRead;
  uint64_t size = 0;
  if (file->Size(&size) != IoError::kOk || size > kMaxImageSize) {
    return MaxPrmResult::kCannotRead;
  }
  std::string image;
  if (ReadAt(file.get(), 0, static_cast<size_t>(size), &image) !=
          IoError::kOk ||
      image.size() != size) {
    return MaxPrmResult::kCannotRead;
  }
  return Parse(image);
}

MaxPrmResult MaxPrmFile::Parse(std::string_view image) {
  ByteReader reader(image);
  const uint8_t id = reader.U8();
  const uint8_t version = reader.U8();
  const uint16_t heap_offset = reader.U16();
  if (!reader.ok() || id != kIdByte || version != kVersion) {
    return MaxPrmResult::kNotMaxPrm;
  }
  for (const LayoutOffsets& l : kLayouts) {
    if (heap_offset != l.heap_offset || image.size() <= heap_offset) continue;
    std::optional<std::string> system =
        HeapText(image, heap_offset, l.system_path);
    std::optional<std::string> toss_log =
        HeapText(image, heap_offset, l.echo_toss_log);
    std::optional<std::string> area = HeapText(image, heap_offset, l.file_area);
    if (!system || !toss_log || !area) continue;
    ByteReader flags(image);
    flags.Skip(kFlagsOffset);
    flags_ = flags.U16();
    layout_ = l.layout;
    system_path_ = std::move(*system);
    echo_toss_log_ = std::move(*toss_log);
    file_area_path_ = area->empty() ? *area : AddExtension(*area, ".DAT");
    return MaxPrmResult::kOk;
  }
  return MaxPrmResult::kUnknownLayout;
}

std::string MaxPrmFile::MaxFilesIdxPath() const {
  return system_path_ + "MaxFiles.Idx";
}
std::string MaxPrmFile::UnifilesIdxPath() const {
  return system_path_ + "Unifiles.Idx";
}
std::string MaxPrmFile::FileBaseLockPath() const {
  return system_path_ + "FileBase.Bsy";
}

}  // namespace zam
