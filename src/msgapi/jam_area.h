// A JAM message base: `<path>.jhr` (base header, then each message's
// header with its subfields), `<path>.jdt` (message texts), `<path>.jdx`
// (one index record per message number) and `<path>.jlr` (lastread
// records, created empty and otherwise left to readers), as crashmail,
// GoldED and BBS packages keep them.
//
// Numbers: message n is index record n - 1; its unique id is the JAM
// message number, base_msg_num + n - 1. Killing marks the header deleted
// and blanks its index record, so numbers never shift.
//
// Headers and control information: names, subject and addresses go into
// their subfields; the control items "MSGID:", "REPLY:", "PID:", "FLAGS"
// and "TZUTC:" into theirs, every other item into an FTS kludge subfield.
// Reading gives them back as SOH items; SEEN-BY and PATH subfields (as
// tossers store them) are added to the end of the text as the lines they
// stand for. Rewriting a header changes the fixed part only (attributes,
// dates, reply link); the subfields stay.
//
// Locking: a process changing the base holds an exclusive region lock on
// byte 0 (length 1) of the .jhr, from reading the base header to writing
// it back; Lock() holds it until Unlock(), otherwise each write takes it
// (kWriteLockTries tries a second apart).
//
// Damage: offsets and lengths are checked against the files before use; a
// header that is not sound is kBadFrame, a base header or index that is
// not, kCorruptedFile.
#ifndef ZAM_MSGAPI_JAM_AREA_H_
#define ZAM_MSGAPI_JAM_AREA_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgapi/base_io.h"
#include "msgapi/jam_format.h"
#include "msgapi/msg_area.h"
#include "platform/host.h"

namespace zam {

class JamArea : public MsgArea {
 public:
  // Opens the base at `path` (no extension). With kCreateIfMissing a
  // missing base is created empty. Read-only files open for reading
  // (writes then fail with kAccessDenied). Null on failure with *error.
  static std::unique_ptr<JamArea> Open(std::string_view path, AreaOpenMode mode,
                                       uint16_t type, MsgApiError* error);
  ~JamArea() override;

  const JamBaseHeader& base_header() const { return header_; }

 private:
  class WriteScope;

  JamArea(std::string path, uint16_t type, std::unique_ptr<File> jhr,
          std::unique_ptr<File> jdt, std::unique_ptr<File> jdx, bool read_only);

  void DoClose() override;
  MsgApiError DoOpenMsg(MsgOpenMode mode, uint32_t number,
                        MsgRecord* record) override;
  MsgApiError DoStoreNew(MsgRecord* record, const XMsg& header,
                         std::string_view control,
                         std::string_view text) override;
  MsgApiError DoRewriteHeader(MsgRecord* record, const XMsg& header) override;
  MsgApiError DoKillMsg(uint32_t number) override;
  MsgApiError DoLock() override;
  MsgApiError DoUnlock() override;
  uint32_t DoMsgnToUid(uint32_t number) override;
  uint32_t DoUidToMsgn(uint32_t uid, UidLookup lookup) override;
  uint32_t DoHighMsg() override;
  uint32_t DoNumMsg() override;

  // Writes an empty base header into the (locked, empty) .jhr.
  MsgApiError Initialize();
  // Re-reads the base header and the index.
  MsgApiError Refresh();
  MsgApiError WriteBaseHeader();
  // The fixed header at `offset`, checked, and its subfields.
  MsgApiError ReadHeader(uint32_t offset, JamMsgHeader* header,
                         std::vector<JamSubfield>* fields);
  MsgApiError WriteIndex(uint32_t number, const JamIndexRecord& record);
  // The live records of the index: the base header's active count, taken
  // from the index at every change, so that a run killed between the index
  // and the base header leaves a count the next change puts right.
  uint32_t ActiveCount() const;

  std::unique_ptr<File> jhr_;
  std::unique_ptr<File> jdt_;
  std::unique_ptr<File> jdx_;
  bool read_only_;
  RegionLock lock_;  // held between Lock() and Unlock()
  JamBaseHeader header_;
  std::vector<JamIndexRecord> index_;
};

// The XMsg, control items and text of a message read from a base (used
// by the area and its fuzz target).
void JamToMessage(const JamMsgHeader& header,
                  const std::vector<JamSubfield>& fields, uint32_t uid,
                  XMsg* out, std::string* control, std::string* text);
// The subfields of a new message; `echo` leaves out the destination.
std::vector<JamSubfield> JamSubfieldsFor(const XMsg& header,
                                         std::string_view control, bool echo);

}  // namespace zam

#endif  // ZAM_MSGAPI_JAM_AREA_H_
