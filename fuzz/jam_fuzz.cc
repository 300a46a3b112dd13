// JAM bases from damaged files: reading never crashes or reads past a
// file, a change that fails leaves the files byte for byte as they were,
// and a message whose write succeeded reads back as written.
//
// Input: byte 0 picks how the rest becomes a base.
//   even: raw files. Bytes 1 and 2 are the lengths of the .jdx and the
//         .jdt (times 8 and times 4), taken from the end of the rest; what
//         is left is the .jhr.
//   odd:  a sound base of four messages (one killed) patched by the rest:
//         4-byte records of file (low two bits: .jhr, .jdx, .jdt; 3 cuts
//         the .jhr), offset (next two bytes, little-endian) and a byte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgapi/jam_format.h"
#include "msgapi/msgapi.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"

// The fake host is test support, outside the library the fuzz targets link;
// its source is compiled into this target.
#include "platform/testing/fake_host.cc"  // NOLINT(build/include)

namespace {

constexpr char kBase[] = "C:\\MAIL\\AREA";
constexpr const char* kFiles[3] = {"C:\\MAIL\\AREA.jhr", "C:\\MAIL\\AREA.jdx",
                                   "C:\\MAIL\\AREA.jdt"};
constexpr uint32_t kMaxReads = 64;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

zam::XMsg Header(const char* subject) {
  zam::XMsg h;
  h.attr = zam::kMsgLocal;
  zam::SetField(h.from, "ZAM");
  zam::SetField(h.to, "All");
  zam::SetField(h.subject, subject);
  h.orig = {2, 5020, 1, 0};
  h.dest = {1, 2, 3, 4};
  h.date_written = {0x5C21, 0};
  return h;
}

std::vector<std::string> Snapshot(const zam::FakeHost& host) {
  std::vector<std::string> out;
  for (const std::string& name : host.ListAll()) {
    out.push_back(name);
    out.push_back(host.ReadFile(name).value_or("<dir>"));
  }
  return out;
}

void ReadAll(zam::MsgArea* area) {
  const uint32_t high = area->HighMsg();
  for (uint32_t n = 1; n <= high && n <= kMaxReads; ++n) {
    std::unique_ptr<zam::Msg> msg = area->OpenMsg(zam::MsgOpenMode::kRead, n);
    if (msg == nullptr) continue;
    zam::XMsg h;
    std::string text(msg->TextLength() + 1, '\0');
    std::string control(msg->ControlLength(), '\0');
    const uint32_t got = msg->Read(&h, 0, text, control);
    Check(got == zam::kMsgReadFailed || got <= msg->TextLength());
    (void)area->MsgnToUid(n);
  }
  (void)area->NumMsg();
  (void)area->UidToMsgn(2, zam::UidLookup::kNextHigher);
  (void)area->UidToMsgn(0xFFFFFFF0u, zam::UidLookup::kNextHigher);
}

void Change(zam::FakeHost& host, zam::MsgArea* area) {
  const std::string text = "Fuzzed text\r";
  std::vector<std::string> before = Snapshot(host);
  uint32_t number = 0;
  {
    std::unique_ptr<zam::Msg> msg = area->OpenMsg(zam::MsgOpenMode::kCreate, 0);
    Check(msg != nullptr);
    zam::XMsg h = Header("Written");
    if (msg->Write(false, &h, text, text.size(),
                   "\x01MSGID: 2:5020/1 1\x01X") == zam::MsgApiError::kNone &&
        msg->Close() == zam::MsgApiError::kNone) {
      number = msg->number();
    }
  }
  if (number == 0) {
    Check(before == Snapshot(host));
  } else {
    std::unique_ptr<zam::Msg> msg =
        area->OpenMsg(zam::MsgOpenMode::kRead, number);
    Check(msg != nullptr);
    zam::XMsg h;
    std::string got(text.size() + 8, '\0');
    const uint32_t n = msg->Read(&h, 0, got, {});
    Check(n == text.size() && got.substr(0, n) == text);
    Check(zam::FieldText(h.subject) == "Written");
  }
  before = Snapshot(host);
  if (std::unique_ptr<zam::Msg> msg =
          area->OpenMsg(zam::MsgOpenMode::kReadWrite, 1)) {
    zam::XMsg h;
    if (msg->Read(&h, 0, {}) != zam::kMsgReadFailed) {
      h.attr |= zam::kMsgRead;
      if (msg->Write(false, &h, {}, 0, {}) != zam::MsgApiError::kNone) {
        Check(before == Snapshot(host));
      }
    }
  }
  before = Snapshot(host);
  if (area->KillMsg(1) != zam::MsgApiError::kNone) {
    Check(before == Snapshot(host));
  }
}

void BuildSoundBase() {
  auto area = zam::MsgOpenArea(kBase, zam::AreaOpenMode::kCreateIfMissing,
                               zam::kAreaTypeJam | zam::kAreaTypeEcho);
  Check(area != nullptr);
  for (int i = 0; i < 4; ++i) {
    std::unique_ptr<zam::Msg> msg = area->OpenMsg(zam::MsgOpenMode::kCreate, 0);
    zam::XMsg h = Header("Sound");
    std::string text(10 + 7 * i, static_cast<char>('a' + i));
    Check(msg->Write(false, &h, text, text.size(), "\x01PID: Z 1") ==
          zam::MsgApiError::kNone);
    Check(msg->Close() == zam::MsgApiError::kNone);
  }
  Check(area->KillMsg(2) == zam::MsgApiError::kNone);
}

void Patch(zam::FakeHost& host, std::string_view edits) {
  std::string files[3];
  for (int i = 0; i < 3; ++i) files[i] = host.ReadFile(kFiles[i]).value_or("");
  for (size_t i = 0; i + 4 <= edits.size(); i += 4) {
    const uint8_t which = static_cast<uint8_t>(edits[i]) & 3;
    const size_t offset = static_cast<uint8_t>(edits[i + 1]) |
                          (static_cast<uint8_t>(edits[i + 2]) << 8);
    if (which == 3) {
      if (offset < files[0].size()) files[0].resize(offset);
      continue;
    }
    std::string& file = files[which];
    if (!file.empty()) file[offset % file.size()] = edits[i + 3];
  }
  for (int i = 0; i < 3; ++i) host.WriteFile(kFiles[i], files[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.MakeDirs("C:\\MAIL");
  if (input[0] % 2 == 0) {
    std::string_view rest = input.substr(3);
    size_t jdx = static_cast<uint8_t>(input[1]) * size_t{8};
    size_t jdt = static_cast<uint8_t>(input[2]) * size_t{4};
    if (jdx > rest.size()) jdx = rest.size();
    if (jdt > rest.size() - jdx) jdt = rest.size() - jdx;
    host.WriteFile(kFiles[0], rest.substr(0, rest.size() - jdx - jdt));
    host.WriteFile(kFiles[1], rest.substr(rest.size() - jdx - jdt, jdx));
    host.WriteFile(kFiles[2], rest.substr(rest.size() - jdt));
    // The record decoders straight on the bytes as well.
    zam::ByteReader r(rest);
    std::vector<zam::JamSubfield> fields;
    (void)zam::DecodeJamSubfields(&r, &fields);
  } else {
    BuildSoundBase();
    Patch(host, input.substr(1));
  }
  std::unique_ptr<zam::MsgArea> area =
      zam::MsgOpenArea(kBase, zam::AreaOpenMode::kExisting,
                       zam::kAreaTypeJam | zam::kAreaTypeEcho);
  if (area == nullptr) return 0;
  ReadAll(area.get());
  Change(host, area.get());
  ReadAll(area.get());
  return 0;
}
