// Maximus area data decoding on any bytes: never a read outside the data;
// records are numbered in order, their texts hold no NUL, and each record
// written again reads back the same.
//
// Input: byte 0 picks the layout (bit 0), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "filebase/max_area_data.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool NoNul(const std::string& s) { return s.find('\0') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const zam::MaxLayout layout =
      (data[0] & 1) ? zam::MaxLayout::kUnix : zam::MaxLayout::kDos;
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<zam::MaxAreaRecord> records;
  if (zam::ParseMaxAreaData(file, layout, &records) !=
      zam::MaxAreaDataResult::kOk) {
    Check(records.empty());
    return 0;
  }
  Check(records.size() * zam::kMaxAreaFixedMin <= file.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const zam::MaxAreaRecord& r = records[i];
    Check(r.number == i);
    Check(NoNul(r.name) && NoNul(r.access) && NoNul(r.download) &&
          NoNul(r.file_list));
    zam::ByteWriter w;
    w.U32(zam::kMaxAreaDataSignature);
    std::vector<zam::MaxAreaRecord> again;
    Check(zam::ParseMaxAreaData(w.Take() + zam::EncodeMaxAreaRecord(r), layout,
                                &again) == zam::MaxAreaDataResult::kOk);
    // Texts longer than a heap can hold are not written back whole.
    if (r.name.size() + r.access.size() + r.download.size() +
            r.file_list.size() + 5 >
        zam::kMaxAreaHeap) {
      continue;
    }
    Check(again.size() == 1);
    Check(again[0].flags == r.flags && again[0].date_style == r.date_style &&
          again[0].name == r.name && again[0].access == r.access &&
          again[0].download == r.download && again[0].file_list == r.file_list);
  }
  return 0;
}
