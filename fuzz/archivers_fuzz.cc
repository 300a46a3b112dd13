// The CompressCfg reader on any text: reading from a file and from memory
// agree, every definition is within its limits, and recognising an archive
// (the same bytes) names a definition whose signature really stands there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filebase/archivers.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"

namespace {

// Sends one input through three stages. The text is parsed into defs, read again as a
// configuration file on a fake host, and finally stored as the archive those defs are matched
// against. A broken rule traps at once, which the fuzzer sees as a crash.
constexpr char kCfg[] = "C:\\ZAM\\COMPRESS.CFG";

// Traps instead of using assert, so the checks still run when NDEBUG is defined.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Same(const zam::ArchiverDef& a, const zam::ArchiverDef& b) {
  return a.name == b.name && a.ident_offset == b.ident_offset &&
         a.ident == b.ident && a.add_command == b.add_command &&
         a.extract_command == b.extract_command && a.extension == b.extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<zam::ArchiverDef> defs = zam::ParseArchiverDefs(text);
  for (const zam::ArchiverDef& d : defs) {
    Check(!d.name.empty());
    Check(d.name.find_first_of(" \t\n") == std::string::npos);
    Check(d.ident.size() <= zam::kMaxIdentBytes);
    for (const auto* command : {&d.add_command, &d.extract_command}) {
      // A definition may lack either command, but one that is present must hold text.
      if (!command->has_value()) continue;
      Check(!(*command)->empty());
      Check((*command)->size() < zam::kArchiverLineMax);
      Check((*command)->find('\n') == std::string::npos);
    }
  }

  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.WriteFile(kCfg, text);
  const std::vector<zam::ArchiverDef> read = zam::ReadArchiverDefs(kCfg);
  Check(read.size() == defs.size());
  for (size_t i = 0; i < read.size() && i < defs.size(); ++i)
    Check(Same(read[i], defs[i]));

  host.WriteFile("C:\\A.BIN", text);
  zam::IoError e;
  std::unique_ptr<zam::File> f = host.Open("C:\\A.BIN", zam::OpenOptions{}, &e);
  Check(f != nullptr);
  const zam::ArchiverDef* def = zam::RecogniseArchive(defs, f.get());
  if (def != nullptr) {
    Check(def->extract_command.has_value() && !def->ident.empty());
    // A negative offset counts back from the end: with size 10 and ident_offset -4, at is 6,
    // leaving room for 4 signature bytes.
    const int64_t at = def->ident_offset >= 0
                           ? def->ident_offset
                           : static_cast<int64_t>(size) + def->ident_offset;
    // Has to precede the compare, which throws if at lies past the end of the text.
    Check(at >= 0 && static_cast<size_t>(at) + def->ident.size() <= size);
    Check(text.compare(static_cast<size_t>(at), def->ident.size(),
                       def->ident) == 0);
  }
  return 0;
}
