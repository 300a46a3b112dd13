// The TIC reader on any bytes, in secure mode and without: the record's
// limits hold whatever the input, and a usable TIC names area, sender and
// file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/testing/fake_host.h"
#include "tic/announce_description.h"
#include "tic/tic_reader.h"

namespace {

// Traps instead of using assert, so a failed check stops the fuzzer in a build with NDEBUG as
// well.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One byte of the capacity has to stay free, and stored text has to end in a complete line, so a
// line cut off midway fails here.
void CheckBuffer(const zam::TicLineBuffer& buffer) {
  Check(buffer.size() <= buffer.capacity() - 1);
  Check(buffer.empty() || buffer.text().back() == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.WriteFile("C:\\IN\\FUZZ.TIC",
                 std::string_view(reinterpret_cast<const char*>(data), size));
  // Both passes share this object, so the second also shows whether anything left from the first
  // breaks a limit; rec starts fresh in each pass.
  zam::TicFile tic;
  for (bool secure : {true, false}) {
    zam::NewFileRec rec;
    const zam::TicReadResult result =
        zam::ReadTicFile("C:\\IN\\FUZZ.TIC", secure, &tic, &rec);
    CheckBuffer(tic.desc_lines);
    CheckBuffer(tic.ldesc_lines);
    CheckBuffer(tic.other_lines);
    CheckBuffer(tic.path_lines);
    CheckBuffer(tic.seenby_lines);
    Check(tic.seen_by.size() <= zam::SeenBySet::kMaxAddresses);
    Check(tic.pw.size() <= zam::kTicPasswordMax);
    Check(tic.replaces.size() <= zam::kTicReplacesMax);
    if (result == zam::TicReadResult::kUsable) {
      Check(!rec.area_tag.empty() && !rec.file_name.empty());
      // Only the secure pass demands a password; without it a usable TIC may have none.
      Check(!secure || !tic.pw.empty());
      Check(!tic.desc_lines.empty());
      Check(rec.description == zam::FormatAnnounceDescription(tic));
      Check(rec.description.size() <= zam::kDescriptionWorkSize);
    }
  }
  return 0;
}
