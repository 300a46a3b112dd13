// The message-base library on damaged areas: reading never crashes, an
// operation that fails leaves the files byte for byte as they were, and a
// message whose write succeeded reads back as written.
//
// Input: byte 0 picks the area and how the rest damages it.
//   0: Squish, the rest is the .sqd; its last 12 * (byte 1 % 8) bytes are
//      the .sqi instead.
//   1: Squish, a sound base of four messages (one killed into the free
//      chain) patched by the rest: 5-byte records of file (bit 7 of the
//      first byte: index), offset (next two bytes, little-endian, scaled by
//      the low bits of the first), and a byte value; a record whose first
//      byte is 0xFF cuts the file there instead.
//   2: *.MSG, the rest is 1.MSG; a second *.MSG file follows a 0xFF 0xFE
//      pair as 2.MSG.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgapi/msgapi.h"
#include "platform/host.h"
#include "platform/testing/fake_host.h"

// The fake host is test support, outside the library the fuzz targets link;
// its source is compiled into this target.
#include "platform/testing/fake_host.cc"  // NOLINT(build/include)

namespace {

constexpr char kBase[] = "C:\\MAIL\\AREA";
constexpr char kSqd[] = "C:\\MAIL\\AREA.sqd";
constexpr char kSqi[] = "C:\\MAIL\\AREA.sqi";
constexpr char kDir[] = "C:\\MAIL\\NET";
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
  zam::SetField(h.date_text, "01 Jan 26  00:00:00");
  return h;
}

struct Files {
  std::vector<std::string> names;
  std::vector<std::string> bytes;
};

Files Snapshot(const zam::FakeHost& host) {
  Files f;
  for (const std::string& name : host.ListAll()) {
    f.names.push_back(name);
    f.bytes.push_back(host.ReadFile(name).value_or("<dir>"));
  }
  return f;
}

bool Same(const Files& a, const Files& b) {
  return a.names == b.names && a.bytes == b.bytes;
}

void ReadAll(zam::MsgArea* area) {
  const uint32_t high = area->HighMsg();
  for (uint32_t n = 1; n <= high && n <= kMaxReads; ++n) {
    std::unique_ptr<zam::Msg> msg = area->OpenMsg(zam::MsgOpenMode::kRead, n);
    if (msg == nullptr) continue;
    zam::XMsg h;
    std::string text(msg->TextLength() + 1, '\0');
    std::string control(msg->ControlLength(), '\0');
    uint32_t got = msg->Read(&h, 0, text, control);
    Check(got == zam::kMsgReadFailed || got <= msg->TextLength());
    char small[7];
    (void)msg->Read(nullptr, n, small);
    (void)area->MsgnToUid(n);
  }
  (void)area->UidToMsgn(2, zam::UidLookup::kNextHigher);
  (void)area->UidToMsgn(3, zam::UidLookup::kExact);
}

// Runs the changing operations; each either succeeds or leaves the files
// alone.
void Change(zam::FakeHost& host, zam::MsgArea* area) {
  const std::string text = std::string("Fuzzed text\r") + '\0';
  const std::string control = "\x01MSGID: 2:5020/1.0 00000001";
  Files before = Snapshot(host);
  uint32_t number = 0;
  {
    std::unique_ptr<zam::Msg> msg = area->OpenMsg(zam::MsgOpenMode::kCreate, 0);
    Check(msg != nullptr);
    zam::XMsg h = Header("Written");
    zam::MsgApiError e = msg->Write(false, &h, text, text.size(), control);
    if (e == zam::MsgApiError::kNone) {
      number = msg->number();
    } else {
      Check(Same(before, Snapshot(host)));
    }
    (void)msg->Close();
  }
  if (number != 0) {
    std::unique_ptr<zam::Msg> msg =
        area->OpenMsg(zam::MsgOpenMode::kRead, number);
    Check(msg != nullptr);
    zam::XMsg h;
    std::string got(text.size() + 8, '\0');
    uint32_t n = msg->Read(&h, 0, got, {});
    Check(n == text.size() - 1);
    Check(got.substr(0, n) == text.substr(0, n));
    Check(zam::FieldText(h.subject) == "Written");
  }

  before = Snapshot(host);
  if (std::unique_ptr<zam::Msg> msg =
          area->OpenMsg(zam::MsgOpenMode::kReadWrite, 1)) {
    zam::XMsg h;
    if (msg->Read(&h, 0, {}) != zam::kMsgReadFailed) {
      h.attr |= zam::kMsgRead;
      if (msg->Write(false, &h, {}, 0, {}) != zam::MsgApiError::kNone) {
        Check(Same(before, Snapshot(host)));
      }
    }
  }
  before = Snapshot(host);
  if (area->KillMsg(1) != zam::MsgApiError::kNone) {
    Check(Same(before, Snapshot(host)));
  }
}

void BuildSoundBase() {
  auto area = zam::MsgOpenArea(kBase, zam::AreaOpenMode::kCreateIfMissing,
                               zam::kAreaTypeSquish);
  Check(area != nullptr);
  for (int i = 0; i < 4; ++i) {
    std::unique_ptr<zam::Msg> msg = area->OpenMsg(zam::MsgOpenMode::kCreate, 0);
    zam::XMsg h = Header("Sound");
    std::string text(40 + 30 * i, static_cast<char>('a' + i));
    Check(msg->Write(false, &h, text, text.size(), "\x01PID: Z 1") ==
          zam::MsgApiError::kNone);
    Check(msg->Close() == zam::MsgApiError::kNone);
  }
  Check(area->KillMsg(2) == zam::MsgApiError::kNone);
}

void Patch(zam::FakeHost& host, std::string_view edits) {
  std::string sqd = host.ReadFile(kSqd).value_or("");
  std::string sqi = host.ReadFile(kSqi).value_or("");
  for (size_t i = 0; i + 5 <= edits.size(); i += 5) {
    const uint8_t which = static_cast<uint8_t>(edits[i]);
    std::string& file = (which & 0x80) ? sqi : sqd;
    size_t offset = static_cast<uint8_t>(edits[i + 1]) |
                    (static_cast<uint8_t>(edits[i + 2]) << 8);
    offset <<= (which & 0x03);
    if (which == 0xFF) {
      if (offset < sqd.size()) sqd.resize(offset);
      continue;
    }
    if (file.empty()) continue;
    file[offset % file.size()] = edits[i + 3];
    if (edits[i + 4] & 1) file[(offset + 1) % file.size()] = edits[i + 4];
  }
  host.WriteFile(kSqd, sqd);
  host.WriteFile(kSqi, sqi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view rest = input.substr(1);
  zam::FakeHost host;
  zam::ScopedHost scoped(&host);
  host.MakeDirs("C:\\MAIL");

  uint16_t type = zam::kAreaTypeSquish;
  const char* path = kBase;
  switch (input[0] % 3) {
    case 0: {
      size_t index = 12 * (static_cast<uint8_t>(rest[0]) % 8);
      if (index > rest.size()) index = rest.size();
      host.WriteFile(kSqd, rest.substr(0, rest.size() - index));
      host.WriteFile(kSqi, rest.substr(rest.size() - index));
      break;
    }
    case 1:
      BuildSoundBase();
      Patch(host, rest);
      break;
    default: {
      type = zam::kAreaTypeMsg;
      path = kDir;
      const size_t split = rest.find("\xFF\xFE");
      host.WriteFile(std::string(kDir) + "\\1.MSG", rest.substr(0, split));
      if (split != std::string_view::npos) {
        host.WriteFile(std::string(kDir) + "\\2.MSG", rest.substr(split + 2));
      }
      break;
    }
  }
  if (input[0] & 0x80) type |= zam::kAreaTypeEcho;

  const Files before = Snapshot(host);
  std::unique_ptr<zam::MsgArea> area =
      zam::MsgOpenArea(path, zam::AreaOpenMode::kExisting, type);
  if (area == nullptr) {
    Check(Same(before, Snapshot(host)));
    return 0;
  }
  ReadAll(area.get());
  Change(host, area.get());
  ReadAll(area.get());
  Check(area->Close() == zam::MsgApiError::kNone);
  return 0;
}
