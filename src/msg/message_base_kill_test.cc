// A run killed while it writes a message (an announcement, a FileFix reply)
// into a Squish base, a JAM base or a *.MSG area: the messages that were
// there stay readable and unchanged, the area opens, and the next run's
// message goes in and leaves a base that holds together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "msg/message_writer.h"
#include "msg/netmail_scanner.h"
#include "msg/testing/stored_messages.h"
#include "msgapi/jam_format.h"
#include "msgapi/msgapi.h"
#include "msgapi/squish_format.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using testing::ReadStoredMessages;
using testing::StoredMessage;
using testing::StoreMessage;

constexpr char kDir[] = "C:\\MAIL\\";
constexpr char kSquish[] = "C:\\MAIL\\ANN";
constexpr char kJam[] = "C:\\MAIL\\ANNJ";
constexpr char kMsgDir[] = "C:\\MAIL\\NETMAIL";

using Files = std::map<std::string, std::string>;

// Every file under C:\MAIL, by path as stored.
Files Snapshot(const FakeHost& host) {
  Files out;
  for (const std::string& path : host.ListAll()) {
    if (path.back() != '\\' && path.starts_with(kDir)) {
      out[path] = host.ReadFile(path).value_or("");
    }
  }
  return out;
}

uint32_t U32At(const std::string& s, size_t at) {
  ByteReader r(std::string_view(s).substr(std::min(at, s.size())));
  return r.U32();
}

// What does not hold together in a Squish base: counts, index, the
// message chain and the free chain.
std::vector<std::string> SquishProblems(const std::string& sqd,
                                        const std::string& sqi) {
  std::vector<std::string> bad;
  SquishBaseHeader h;
  ByteReader r(sqd);
  if (!DecodeSquishHeader(&r, &h)) return {"no base header"};
  if (sqi.size() != size_t{h.num_msg} * kSquishIndexRecordSize) {
    bad.push_back("index of " + std::to_string(sqi.size()) + " bytes for " +
                  std::to_string(h.num_msg) + " messages");
  }
  if (h.high_msg != h.num_msg) bad.push_back("high_msg != num_msg");
  if (h.end_frame > sqd.size()) bad.push_back("end_frame past the file");
  auto frame_at = [&](uint32_t ofs, SquishFrameHeader* f) {
    if (ofs < kSquishHeaderSize || ofs + kSquishFrameHeaderSize > h.end_frame) {
      return false;
    }
    ByteReader fr(std::string_view(sqd).substr(ofs));
    return DecodeFrameHeader(&fr, f) && f->id == kSquishFrameId &&
           ofs + kSquishFrameHeaderSize + f->frame_length <= h.end_frame;
  };
  uint32_t prev = 0, count = 0, last_uid = 0;
  for (uint32_t ofs = h.begin_frame; ofs != 0 && count <= h.num_msg;) {
    SquishFrameHeader f;
    // Type 3 marks a message being changed; it is read as a message.
    if (!frame_at(ofs, &f) || (f.frame_type != 0 && f.frame_type != 3) ||
        f.prev_frame != prev) {
      bad.push_back("message chain broken at " + std::to_string(ofs));
      break;
    }
    ++count;
    if (count <= h.num_msg) {
      const size_t at = size_t{count - 1} * kSquishIndexRecordSize;
      if (U32At(sqi, at) != ofs) {
        bad.push_back("index record " + std::to_string(count) +
                      " names another frame");
      }
      const uint32_t uid = U32At(sqi, at + 4);
      if (uid <= last_uid) bad.push_back("index ids do not ascend");
      last_uid = uid;
    }
    prev = ofs;
    ofs = f.next_frame;
  }
  if (count != h.num_msg) {
    bad.push_back("chain of " + std::to_string(count) + " frames for " +
                  std::to_string(h.num_msg) + " messages");
  }
  if (prev != h.last_frame) bad.push_back("chain ends elsewhere than last");
  if (h.uid <= last_uid) bad.push_back("next uid already given");
  prev = 0;
  count = 0;
  for (uint32_t ofs = h.free_frame; ofs != 0; ++count) {
    SquishFrameHeader f;
    if (count > sqd.size() / kSquishFrameHeaderSize || !frame_at(ofs, &f) ||
        f.frame_type != 1 || f.prev_frame != prev) {
      bad.push_back("free chain broken at " + std::to_string(ofs));
      break;
    }
    prev = ofs;
    ofs = f.next_frame;
  }
  if (prev != h.last_free_frame) bad.push_back("free chain ends elsewhere");
  return bad;
}

// The same for a JAM base: whole index records, the active count, every
// live record naming a header of its number whose text lies in the .jdt.
std::vector<std::string> JamProblems(const std::string& jhr,
                                     const std::string& jdt,
                                     const std::string& jdx) {
  std::vector<std::string> bad;
  ByteReader r(jhr);
  JamBaseHeader h;
  if (!DecodeJamBaseHeader(&r, &h)) return {"no base header"};
  if (jdx.size() % kJamIndexRecordSize != 0) bad.push_back("index cut");
  uint32_t live = 0;
  for (size_t i = 0; i + kJamIndexRecordSize <= jdx.size();
       i += kJamIndexRecordSize) {
    ByteReader ir(std::string_view(jdx).substr(i));
    JamIndexRecord ix;
    if (!DecodeJamIndexRecord(&ir, &ix) || ix.deleted()) continue;
    ++live;
    ByteReader hr(std::string_view(jhr).substr(
        std::min<size_t>(ix.hdr_offset, jhr.size())));
    JamMsgHeader m;
    if (!DecodeJamMsgHeader(&hr, &m) ||
        m.message_number != h.base_msg_num + i / kJamIndexRecordSize ||
        uint64_t{m.txt_offset} + m.txt_len > jdt.size()) {
      bad.push_back("index record " + std::to_string(i / 8) + " unsound");
    }
  }
  if (live != h.active_msgs) {
    bad.push_back(std::to_string(h.active_msgs) + " active for " +
                  std::to_string(live) + " live records");
  }
  return bad;
}

struct Format {
  const char* name;
  const char* path;
  uint16_t type;
  // The Squish base keeps a free frame big enough for the new message.
  bool free_frame = false;
  // The Squish base keeps at most three messages, the first one skipped:
  // each write purges message 2.
  bool purge = false;
};

constexpr Format kFormats[] = {
    {"Squish", kSquish, kAreaTypeSquish | kAreaTypeEcho},
    {"Squish reusing a free frame", kSquish, kAreaTypeSquish | kAreaTypeEcho,
     true},
    {"Squish purging to max_msg", kSquish, kAreaTypeSquish | kAreaTypeEcho,
     false, true},
    {"JAM", kJam, kAreaTypeJam | kAreaTypeEcho},
    {"*.MSG netmail", kMsgDir, kAreaTypeMsg},
};

StoredMessage Old(int i) {
  StoredMessage m;
  m.from = "Sysop";
  m.to = "All";
  m.subject = "Old " + std::to_string(i);
  m.orig = {2, 5020, 1, 0};
  m.dest = {2, 5020, 2, 0};
  m.attr = 0x0100;
  m.control = "\x01MSGID: 2:5020/1 0000000" + std::to_string(i);
  // Sizes that differ, so that a free frame fits one message and not
  // another.
  m.text = std::string(40 + 60 * i, static_cast<char>('a' + i)) + "\r";
  return m;
}

// The base as an earlier run left it: three messages (four for the free
// frame, one of which is then killed).
void Seed(const Format& format) {
  FakeHost& host = static_cast<FakeHost&>(CurrentHost());
  host.MakeDirs(kDir);
  if (format.free_frame) {
    StoredMessage big = Old(9);
    big.text = std::string(900, 'z');
    ASSERT_NE(StoreMessage(format.path, format.type, big), 0u);
  }
  for (int i = 1; i <= 3; ++i) {
    ASSERT_NE(StoreMessage(format.path, format.type, Old(i)), 0u);
  }
  std::unique_ptr<MsgArea> area =
      MsgOpenArea(format.path, AreaOpenMode::kExisting, format.type);
  ASSERT_NE(area, nullptr);
  if (format.free_frame) {
    ASSERT_EQ(area->KillMsg(1), MsgApiError::kNone);
  }
  ASSERT_EQ(area->Close(), MsgApiError::kNone);
  if (format.purge) {
    std::string sqd = host.ReadFile(std::string(format.path) + ".sqd").value();
    ByteWriter w;
    w.U32(3);
    sqd.replace(124, 4, w.data());  // max_msg
    w = ByteWriter();
    w.U32(1);
    sqd.replace(12, 4, w.data());  // skip_msg
    host.WriteFile(std::string(format.path) + ".sqd", sqd);
  }
}

// Writes one message in three pieces, as the announcements do.
bool WriteAnnouncement(MsgArea* area, const std::string& subject) {
  MessageHeading heading{"ZAM",           "All",           subject,
                         {2, 5020, 1, 0}, {2, 5020, 2, 0}, 0x0100};
  MessageTimes times{FakeHost::kDefaultNow, FakeHost::kDefaultNow};
  const std::string body(150, 'b');
  return WriteNewMessage(
      area, heading, times, std::string("\x01MSGID: 2:5020/1 1234\0", 22),
      {"Prefix line\r", body, std::string("\r--- ZAM NT 2.34+\r\0", 18)});
}

bool Announce(const Format& format, const std::string& subject) {
  std::unique_ptr<MsgArea> area =
      MsgOpenArea(format.path, AreaOpenMode::kCreateIfMissing, format.type);
  if (area == nullptr) return false;
  const bool ok = WriteAnnouncement(area.get(), subject);
  return area->Close() == MsgApiError::kNone && ok;
}

std::string Describe(const StoredMessage& m) {
  return m.subject + "|" + m.from + "|" + m.to + "|" + m.control + "|" + m.text;
}

std::vector<std::string> Describe(const std::vector<StoredMessage>& list) {
  std::vector<std::string> out;
  for (const StoredMessage& m : list) out.push_back(Describe(m));
  return out;
}

// The messages of the base after the kill must be `old` with each
// message of `optional` present or not, in order, and then at most the
// killed run's own message whole.
void ExpectOldMessages(const std::vector<std::string>& got,
                       const std::vector<std::string>& old,
                       const std::vector<bool>& may_be_gone,
                       const std::string& own_subject) {
  size_t g = 0;
  for (size_t i = 0; i < old.size(); ++i) {
    if (g < got.size() && got[g] == old[i]) {
      ++g;
    } else {
      EXPECT_TRUE(may_be_gone[i]) << "old message " << i + 1 << " lost";
    }
  }
  ASSERT_LE(got.size(), g + 1) << "more messages than before";
  if (g < got.size()) {
    EXPECT_TRUE(got[g].starts_with(own_subject + "|")) << got[g];
    EXPECT_TRUE(
        got[g].ends_with(std::string(150, 'b') + "\r--- ZAM NT 2.34+\r"))
        << "the killed run's message is not whole";
  }
}

void ExpectSoundBase(const Format& format, const FakeHost& host) {
  if (format.type & kAreaTypeSquish) {
    const std::string base(format.path);
    for (const std::string& p :
         SquishProblems(host.ReadFile(base + ".sqd").value_or(""),
                        host.ReadFile(base + ".sqi").value_or(""))) {
      ADD_FAILURE() << p;
    }
  } else if (format.type & kAreaTypeJam) {
    const std::string base(format.path);
    for (const std::string& p :
         JamProblems(host.ReadFile(base + ".jhr").value_or(""),
                     host.ReadFile(base + ".jdt").value_or(""),
                     host.ReadFile(base + ".jdx").value_or(""))) {
      ADD_FAILURE() << p;
    }
  } else {
    // Nothing but the messages and the lock file.
    for (const auto& [path, bytes] : Snapshot(host)) {
      const std::string name = path.substr(path.rfind('\\') + 1);
      const bool message =
          name.size() > 4 && name.ends_with(".MSG") &&
          std::all_of(name.begin(), name.end() - 4,
                      [](char c) { return c >= '0' && c <= '9'; });
      EXPECT_TRUE(message || name == "zam.lck") << path;
    }
  }
}

// One killed run at `cut` and the next run after it.
void KillAndRecover(const Format& format, uint64_t cut, bool cut_writes,
                    const Files& reference, const std::vector<std::string>& old,
                    const std::vector<bool>& may_be_gone, bool* finished) {
  FakeHost host;
  ScopedHost scoped(&host);
  Seed(format);
  host.KillAfter(cut, cut_writes);
  (void)Announce(format, "New files");
  host.KillAfter(std::nullopt);
  *finished = Snapshot(host) == reference;

  // A reader, then the next run's writer.
  std::unique_ptr<MsgArea> area =
      MsgOpenArea(format.path, AreaOpenMode::kExisting, format.type);
  ASSERT_NE(area, nullptr) << "the base does not open: error "
                           << static_cast<int>(LastMsgApiError());
  area.reset();
  ExpectOldMessages(Describe(ReadStoredMessages(format.path, format.type)), old,
                    may_be_gone, "New files");
  ASSERT_TRUE(Announce(format, "Next run")) << host.stdout_text();
  std::vector<std::string> after =
      Describe(ReadStoredMessages(format.path, format.type));
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(after.back().starts_with("Next run|")) << after.back();
  after.pop_back();
  // The next run's purge takes the next message after the skipped
  // one too.
  std::vector<bool> next_may_be_gone = may_be_gone;
  if (format.purge) next_may_be_gone[2] = true;
  ExpectOldMessages(after, old, next_may_be_gone, "New files");
  ExpectSoundBase(format, host);
}

TEST(MessageBaseKillTest, KilledWriteKeepsOldMessagesAndTheNextWriteWorks) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    // The base as a run that is not killed leaves it.
    Files seeded, reference;
    std::vector<std::string> old;
    {
      FakeHost host;
      ScopedHost scoped(&host);
      Seed(format);
      seeded = Snapshot(host);
      old = Describe(ReadStoredMessages(format.path, format.type));
      ASSERT_TRUE(Announce(format, "New files"));
      reference = Snapshot(host);
    }
    ASSERT_EQ(old.size(), 3u);
    // The purge may take message 2 (the first after the skipped one).
    std::vector<bool> may_be_gone = {false, format.purge, false};
    // The message's own writes, before anything makes it live: the bytes
    // a kill may cut anywhere.
    uint64_t data_bytes = 0;
    for (const auto& [path, bytes] : reference) {
      const std::string lower = [&] {
        std::string s = path;
        for (char& c : s) c = static_cast<char>(std::tolower(c));
        return s;
      }();
      if (lower.ends_with(".sqi") || lower.ends_with(".jdx")) continue;
      const size_t before = seeded.count(path) ? seeded[path].size() : 0;
      if (bytes.size() > before) data_bytes += bytes.size() - before;
    }

    for (bool cut_writes : {false, true}) {
      bool finished = false;
      // Every step; and every seventh byte, which cuts each write of the
      // message's data at several places (its first byte included).
      for (uint64_t cut = 0; !finished; cut += cut_writes ? 7 : 1) {
        SCOPED_TRACE(
            (cut_writes ? "killed after byte " : "killed after step ") +
            std::to_string(cut));
        if (cut_writes && cut >= data_bytes) break;
        ASSERT_LT(cut, cut_writes ? 10000u : 200u);
        KillAndRecover(format, cut, cut_writes, reference, old, may_be_gone,
                       &finished);
      }
      EXPECT_TRUE(finished || cut_writes);
    }
  }
}

// The disk full at any point of a write: the write fails or is whole, the
// old messages stay, and once there is room again the same handle (a run
// goes on after a failed announcement) writes the next message into a base
// that holds together.
TEST(MessageBaseKillTest, DiskFullAtAnyPointLeavesABaseTheNextWriteGoesOnFrom) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    for (uint64_t room = 0; room < 1200; room += 50) {
      SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
      FakeHost host;
      ScopedHost scoped(&host);
      Seed(format);
      const std::vector<std::string> old =
          Describe(ReadStoredMessages(format.path, format.type));
      std::unique_ptr<MsgArea> area =
          MsgOpenArea(format.path, AreaOpenMode::kExisting, format.type);
      ASSERT_NE(area, nullptr);
      host.SetDiskSpace(room);
      (void)WriteAnnouncement(area.get(), "New files");
      host.SetDiskSpace(UINT64_MAX);
      ASSERT_TRUE(WriteAnnouncement(area.get(), "Next run"))
          << host.stdout_text();
      ASSERT_EQ(area->Close(), MsgApiError::kNone);
      std::vector<std::string> after =
          Describe(ReadStoredMessages(format.path, format.type));
      ASSERT_FALSE(after.empty());
      EXPECT_TRUE(after.back().starts_with("Next run|")) << after.back();
      after.pop_back();
      std::vector<bool> may_be_gone = {false, format.purge, format.purge};
      ExpectOldMessages(after, old, may_be_gone, "New files");
      ExpectSoundBase(format, host);
    }
  }
}

// A kill of a message (a purge, the netmail scanner's kill of a request)
// shifts the index records after it down in one write, which crosses pages
// in a large base. A kill cuts a write at a page boundary, which falls
// between two fields of a record (4096 is 4 more than a multiple of 12):
// cut there, or stopped at any later step, the kill is finished by the
// next write, and the other messages stay.
TEST(MessageBaseKillTest, KillCutInsideItsIndexShiftIsFinishedByTheNextWrite) {
  const Format& squish = kFormats[0];
  // The kill's writes: the frame marked as being changed, its index
  // record's id made invalid, the shift of the four records after message
  // 2 of 6, the truncation, the two neighbours' links, the frame freed,
  // the base header.
  constexpr uint64_t kMark = kSquishFrameHeaderSize;
  constexpr uint64_t kInvalid = 4;
  constexpr uint64_t kShift = 4 * kSquishIndexRecordSize;
  std::vector<uint64_t> cuts = {kMark};
  for (uint64_t b = 0; b <= kShift; b += 4) {
    cuts.push_back(kMark + kInvalid + b);
  }
  for (int frames = 0; frames <= 3; ++frames) {
    cuts.push_back(kMark + kInvalid + kShift + 1 +
                   frames * kSquishFrameHeaderSize);
  }
  for (uint64_t cut : cuts) {
    SCOPED_TRACE("killed after byte " + std::to_string(cut));
    FakeHost host;
    ScopedHost scoped(&host);
    host.MakeDirs(kDir);
    for (int i = 1; i <= 6; ++i) {
      ASSERT_NE(StoreMessage(squish.path, squish.type, Old(i)), 0u);
    }
    std::vector<std::string> old =
        Describe(ReadStoredMessages(squish.path, squish.type));
    {
      std::unique_ptr<MsgArea> area =
          MsgOpenArea(squish.path, AreaOpenMode::kExisting, squish.type);
      ASSERT_NE(area, nullptr);
      host.KillAfter(cut, /*cut_writes=*/true);
      (void)area->KillMsg(2);
      host.KillAfter(std::nullopt);
    }
    ASSERT_TRUE(Announce(squish, "Next run")) << host.stdout_text();
    std::vector<std::string> after =
        Describe(ReadStoredMessages(squish.path, squish.type));
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(after.back().starts_with("Next run|")) << after.back();
    after.pop_back();
    // Stopped after marking the frame, the kill had changed nothing else.
    if (cut > kMark) old.erase(old.begin() + 1);
    EXPECT_EQ(after, old);
    ExpectSoundBase(squish, host);
  }
}

// The FileFix scan of a Squish netmail area killed at any step: answered
// requests are marked received or killed, the last id goes into the state
// file at the end. The state file holds the old id or the new one, and the
// next scan visits what the killed one had not finished, so that the area
// ends as one unkilled scan leaves it.
TEST(MessageBaseKillTest, KilledNetmailScanIsFinishedByTheNextScan) {
  constexpr char kNetmail[] = "C:\\MAIL\\NETMAIL";
  constexpr char kState[] = "C:\\MAIL\\NETMAIL.ZAM";
  constexpr uint16_t kType = kAreaTypeSquish;
  auto seed = [&](FakeHost* host) {
    host->MakeDirs(kDir);
    std::vector<uint32_t> ids;
    for (const char* subject : {"a", "b", "c", "d", "e"}) {
      StoredMessage m = Old(1);
      m.subject = subject;
      m.to = "FileFix";
      ids.push_back(StoreMessage(kNetmail, kType, m));
    }
    // "a" was answered by an earlier scan.
    host->WriteFile(kState, std::string{static_cast<char>(ids[0]), 0, 0, 0});
  };
  // What a scan does with a request: "b" and "d" are killed, the others
  // marked received.
  auto scan = [&] {
    NetmailScanner scanner;
    if (scanner.Open(kNetmail, kType, 2, "ZAM") == nullptr) return false;
    XMsg header;
    bool ok = true;
    while (scanner.Next(&header, true) != 0) {
      const std::string subject(FieldText(header.subject));
      ok = (subject == "b" || subject == "d" ? scanner.Kill()
                                             : scanner.MarkReceived()) &&
           ok;
    }
    return scanner.Close() == ScanCloseResult::kOk && ok;
  };
  auto area_files = [](const FakeHost& host) {
    Files out = Snapshot(host);
    std::erase_if(out, [](const auto& f) {
      return f.first.find('$') != std::string::npos;
    });
    return out;
  };
  // The messages as subject and received bit.
  auto Messages = [&] {
    std::vector<std::string> out;
    for (const StoredMessage& m : ReadStoredMessages(kNetmail, kType)) {
      out.push_back(m.subject + ((m.attr & kMsgRead) ? " received" : ""));
    }
    return out;
  };
  Files reference;
  std::vector<std::string> want;
  std::string old_state, new_state;
  {
    FakeHost host;
    ScopedHost scoped(&host);
    seed(&host);
    old_state = host.ReadFile(kState).value();
    ASSERT_TRUE(scan());
    reference = area_files(host);
    want = Messages();
    new_state = host.ReadFile(kState).value();
  }
  ASSERT_NE(old_state, new_state);
  ASSERT_EQ(want, (std::vector<std::string>{"a", "c received", "e received"}));
  bool finished = false;
  for (uint64_t cut = 0; !finished; ++cut) {
    SCOPED_TRACE("killed after step " + std::to_string(cut));
    ASSERT_LT(cut, 200u);
    FakeHost host;
    ScopedHost scoped(&host);
    seed(&host);
    host.KillAfter(cut);
    (void)scan();
    host.KillAfter(std::nullopt);
    finished = area_files(host) == reference;
    const std::string state = host.ReadFile(kState).value_or("");
    EXPECT_TRUE(state == old_state || state == new_state) << state.size();
    // The request answered earlier is untouched.
    std::vector<StoredMessage> now = ReadStoredMessages(kNetmail, kType);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now[0].subject, "a");
    EXPECT_EQ(now[0].attr & kMsgRead, 0u);

    ASSERT_TRUE(scan()) << host.stdout_text();
    EXPECT_EQ(Messages(), want);
    EXPECT_EQ(host.ReadFile(kState).value_or(""), new_state);
    ExpectSoundBase(Format{"netmail", kNetmail, kType}, host);
  }
}

}  // namespace
}  // namespace zam
