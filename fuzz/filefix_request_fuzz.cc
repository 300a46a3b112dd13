// The FileFix command reader on any message text and subject: no crash,
// and every command it returns is a real word: not empty, no line end in
// it, at most one line long; the shown form holds no control character.
//
// Input: the subject, a NUL, the text (the rest, NULs included).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "areamgr/filefix_request.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view subject = input.substr(0, input.find('\0'));
  std::string_view text =
      subject.size() < input.size() ? input.substr(subject.size() + 1) : "";

  unsigned switches = 0;
  (void)zam::ParseSubject(subject, &switches);
  Check((switches & ~0xFu) == 0);

  zam::FileFixRequest request;
  zam::ParseRequestText(text, &request);
  Check((request.switches & ~0xFu) == 0);
  for (const zam::RequestCommand& c : request.commands) {
    Check(!c.pattern.empty());
    Check(c.pattern.size() <= 1023);
    Check(c.pattern.find('\r') == std::string::npos);
    Check(c.pattern.find('\n') == std::string::npos);
    Check(c.pattern.find('\0') == std::string::npos);
    Check(c.wildcard == (c.pattern.find('*') != std::string::npos));
    Check((c.kind == zam::RequestKind::kUnknown) == (c.pattern[0] == '%') ||
          c.kind == zam::RequestKind::kRemove ||
          c.kind == zam::RequestKind::kAdd);
    for (char ch : zam::ShownText(c.pattern)) {
      const unsigned char u = static_cast<unsigned char>(ch);
      Check(u >= 0x20 && u != 0x7F);
    }
  }
  return 0;
}
