/*
 * Decodes the compiled area data into a list of records and encodes single records in the same
 * form. The parser checks the signature, then takes record after record in file order, each
 * starting where the heap of the one before ended. It therefore has no way to pick up again after
 * a bad record and stops there, with the good ones already in the list.
 */
#include "filebase/max_area_data.h"

#include <optional>

#include "core/byte_buffer.h"

namespace zam {

namespace {

size_t OverrideSize(MaxLayout layout) {
  return layout == MaxLayout::kDos ? 8 : 12;
}

std::optional<std::string> HeapText(std::string_view heap, uint16_t offset) {
  // An offset equal to the heap size is refused too, as no byte is left there for even a NUL.
  if (offset >= heap.size()) return std::nullopt;
  const std::string_view rest = heap.substr(offset);
  const size_t end = rest.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

}  // namespace

MaxAreaDataResult ParseMaxAreaData(std::string_view data, MaxLayout layout,
                                   std::vector<MaxAreaRecord>* records) {
  records->clear();
  ByteReader reader(data);
  if (reader.U32() != kMaxAreaDataSignature || !reader.ok()) {
    return MaxAreaDataResult::kBadSignature;
  }
  // The counter is wider than the 16-bit record number, so it can pass 0xFFFF and end the loop
  // instead of wrapping to 0.
  for (uint32_t number = 0; reader.remaining() > 0 && number <= 0xFFFF;
       ++number) {
    const size_t start = reader.position();
    const uint16_t fixed_size = reader.U16();
    const uint16_t overrides = reader.U16();
    const uint16_t heap_size = reader.U16();
    reader.Skip(2);  // division depth
    const uint16_t access_at = reader.U16();
    const uint16_t name_at = reader.U16();
    const uint16_t download_at = reader.U16();
    reader.Skip(2);  // upload directory
    const uint16_t list_at = reader.U16();
    // The nine words so far take 0x12 bytes; the flags are at 0x20.
    reader.Skip(0x20 - 0x12);
    MaxAreaRecord record;
    record.number = static_cast<uint16_t>(number);
    record.flags = reader.U16();
    record.date_style = reader.S16();
    // Must come before the next skip: 36 bytes are read by now, and a smaller fixed_size would
    // make the unsigned difference wrap. With at least 64 it is 28 or more.
    if (!reader.ok() || fixed_size < kMaxAreaFixedMin ||
        overrides > kMaxAreaOverrides || heap_size > kMaxAreaHeap) {
      break;
    }
    reader.Skip(fixed_size - (reader.position() - start));
    reader.Skip(overrides * OverrideSize(layout));
    const size_t heap_start = reader.position();
    reader.Skip(heap_size);
    // Makes sure the whole heap is in the data before a view of it is taken.
    if (!reader.ok()) break;
    const std::string_view heap = data.substr(heap_start, heap_size);
    std::optional<std::string> access = HeapText(heap, access_at);
    std::optional<std::string> name = HeapText(heap, name_at);
    std::optional<std::string> download = HeapText(heap, download_at);
    std::optional<std::string> list = HeapText(heap, list_at);
    if (!access || !name || !download || !list) break;
    record.access = std::move(*access);
    record.name = std::move(*name);
    record.download = std::move(*download);
    record.file_list = std::move(*list);
    records->push_back(std::move(record));
  }
  return MaxAreaDataResult::kOk;
}

std::string EncodeMaxAreaRecord(const MaxAreaRecord& record) {
  // Heap: a leading NUL (offset 0 is the empty text), then each text.
  std::string heap(1, '\0');
  auto add = [&heap](const std::string& text) -> uint16_t {
    if (text.empty()) return 0;
    // Taken before the text is appended: a name "A" gets offset 1, and the text after it offset 3.
    const auto at = static_cast<uint16_t>(heap.size());
    heap += text;
    heap.push_back('\0');
    return at;
  };
  const uint16_t name_at = add(record.name);
  const uint16_t access_at = add(record.access);
  const uint16_t download_at = add(record.download);
  const uint16_t list_at = add(record.file_list);
  ByteWriter w;
  w.U16(kMaxAreaFixedMin);
  w.U16(0);
  w.U16(static_cast<uint16_t>(heap.size()));
  w.U16(0);
  w.U16(access_at);
  w.U16(name_at);
  w.U16(download_at);
  w.U16(0);
  w.U16(list_at);
  w.Zeros(0x20 - 0x12);
  w.U16(record.flags);
  w.S16(record.date_style);
  // Fills up from the 36 bytes written so far to 64, where the heap begins.
  w.Zeros(kMaxAreaFixedMin - 0x24);
  w.Bytes(heap.data(), heap.size());
  return w.Take();
}

}  // namespace zam
