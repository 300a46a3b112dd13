/*
 * Encodes one file record as bytes and gathers the texts that records point to. MaxDumpWriter::Add
 * has to run before EncodeMaxFileRecord, because the offsets it returns go into the record.
 */
#include "filebase/max_file_record.h"

#include "core/byte_buffer.h"
#include "core/file_ops.h"

namespace zam {

MaxStamp MaxStampOf(int64_t t) {
  MaxStamp s;
  if (t != 0) TimeToDos(t, &s.date, &s.time);
  return s;
}

size_t MaxFileRecordSize(MaxLayout layout) {
  return layout == MaxLayout::kDos ? 64 : 68;
}

std::string EncodeMaxFileRecord(const MaxFileRecord& record, MaxLayout layout) {
  // The Unix build aligns the download count and the end of the record to
  // four bytes; the DOS one packs them.
  const bool unix_layout = layout == MaxLayout::kUnix;
  ByteWriter w;
  char name[13] = {};
  for (size_t i = 0; i < record.name.size() && i < 12; ++i) {
    const char c = record.name[i];
    name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  w.Bytes(name, sizeof name);
  w.U8(static_cast<uint8_t>(MaxFileRecordSize(layout)));
  w.U16(record.flags);
  w.U32(record.access_offset);
  w.U16(0);  // reserved
  // The fields so far take 13 + 1 + 2 + 4 + 2 = 22 bytes; two more put the count at 24, a multiple
  // of four. With the two extra at the end they make 68 of 64.
  if (unix_layout) w.Zeros(2);
  w.U32(0);  // download count
  w.U16(record.modified.date);
  w.U16(record.modified.time);
  w.U16(record.uploaded.date);
  w.U16(record.uploaded.time);
  w.U32(record.size);
  w.U32(0);  // uploader
  w.U32(record.description_offset);
  w.U32(record.path_offset);
  w.U32(0);  // password
  w.Zeros(unix_layout ? 12 : 10);
  return w.Take();
}

uint32_t MaxDumpWriter::Add(std::string_view text) {
  const auto at = static_cast<uint32_t>(data_.size());
  // 0xFFFE characters and the NUL give 0xFFFF, the largest length the word holds; one more would
  // wrap to 0.
  if (text.size() > 0xFFFE) text = text.substr(0, 0xFFFE);
  ByteWriter w;
  w.U16(static_cast<uint16_t>(text.size() + 1));
  data_ += w.data();
  data_ += text;
  data_.push_back('\0');
  return at;
}

}  // namespace zam
