/*
 * Turns file names into fixed-size entries, orders them, and converts whole lists to and from the
 * bytes of an index file. DecodeIndex keeps the order it finds, so entries from it or from Make
 * need SortIndex before UniqueNames, which compares neighbours only.
 */
#include "filebase/max_file_index.h"

#include <algorithm>

#include "core/byte_buffer.h"

namespace zam {

MaxIndexEntry MaxIndexEntry::Make(std::string_view name, uint16_t area,
                                  uint16_t record) {
  MaxIndexEntry e;
  for (size_t i = 0; i < name.size() && i < kMaxIndexNameSize; ++i) {
    const char c = name[i];
    e.name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  e.area = area;
  e.record = record;
  return e;
}

std::string_view MaxIndexEntry::Name() const {
  const std::string_view all(name.data(), name.size());
  // A 12-character name has no zero byte: find gives npos and substr keeps all 12.
  return all.substr(0, all.find('\0'));
}

bool IndexLess(const MaxIndexEntry& a, const MaxIndexEntry& b) {
  const std::string_view an = a.Name();
  const std::string_view bn = b.Name();
  const int c = an.compare(bn);  // char_traits<char> compares unsigned
  if (c != 0) return c < 0;
  return a.area < b.area;
}

void SortIndex(std::vector<MaxIndexEntry>* entries) {
  std::stable_sort(entries->begin(), entries->end(), IndexLess);
}

std::vector<MaxIndexEntry> DecodeIndex(std::string_view data) {
  std::vector<MaxIndexEntry> out;
  out.reserve(data.size() / kMaxIndexEntrySize);
  ByteReader reader(data);
  while (reader.remaining() >= kMaxIndexEntrySize) {
    MaxIndexEntry e;
    reader.Bytes(e.name.data(), e.name.size());
    e.area = reader.U16();
    e.record = reader.U16();
    out.push_back(e);
  }
  return out;
}

std::string EncodeIndex(const std::vector<MaxIndexEntry>& entries) {
  ByteWriter w;
  for (const MaxIndexEntry& e : entries) {
    w.Bytes(e.name.data(), e.name.size());
    w.U16(e.area);
    w.U16(e.record);
  }
  return w.Take();
}

std::vector<MaxIndexEntry> UniqueNames(
    const std::vector<MaxIndexEntry>& sorted) {
  std::vector<MaxIndexEntry> out;
  for (const MaxIndexEntry& e : sorted) {
    // Areas ascend within a name, so the entry kept has the lowest area number: X.ZIP in areas 0,
    // 2 and 3 leaves the one of area 0.
    if (out.empty() || out.back().Name() != e.Name()) out.push_back(e);
  }
  return out;
}

}  // namespace zam
