// Area and message handles of the message-base library.
//
// An area handle (MsgArea) carries the table of its operations - its
// virtual functions - in the library's order: close area (Close), open
// message (OpenMsg), close message (Msg::Close), read message (Msg::Read),
// write message (Msg::Write), kill message (KillMsg), lock and unlock area
// (Lock, Unlock), number to unique id (MsgnToUid), unique id to number
// (UidToMsgn); HighMsg() and NumMsg() stand for the handle's fields. The two
// current-position operations of the C library have no counterpart: nothing
// here calls them. A message handle (Msg) belongs to its area and reaches
// the same table.
//
// Results: operations give MsgApiError::kNone (0) on success; on failure
// they return the code and also store it for LastMsgApiError(). Handles are
// owned by the caller through std::unique_ptr; destroying an area closes
// it and turns its still-open messages into invalid handles (every later
// call on them fails with kInvalidHandle).
//
// Message numbers run from 1 to HighMsg(). In a Squish area they are
// positions (killing a message renumbers the later ones) and every message
// has a unique id that never changes. In a *.MSG area the number is the
// file number (gaps are normal) and the unique id is the same number.
#ifndef ZAM_MSGAPI_MSG_AREA_H_
#define ZAM_MSGAPI_MSG_AREA_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgapi/area_type.h"
#include "msgapi/msgapi_error.h"
#include "msgapi/xmsg.h"

namespace zam {

enum class AreaOpenMode : uint16_t {
  kExisting = 0,         // fail with kNotFound when missing
  kCreateIfMissing = 2,  // create an empty area when missing
};

enum class MsgOpenMode : uint16_t {
  kCreate = 0,  // with number 0: a new message, stored by Write()
  kRead = 1,
  kWrite = 2,      // rewrite the header of an existing message
  kReadWrite = 3,  // read, and rewrite the header
};

enum class UidLookup : uint16_t {
  kExact = 0,       // this unique id only
  kNextHigher = 1,  // this one, or the next higher one present
};

// What Msg::Read returns on failure (all bits set, "-1").
inline constexpr uint32_t kMsgReadFailed = 0xFFFFFFFFu;

class MsgArea;

// What an area hands to a message handle it opens.
struct MsgRecord {
  uint32_t number = 0;  // 0 for a new message until it is stored
  uint32_t uid = 0;
  uint64_t location = 0;  // Squish: the frame offset
  XMsg header;
  std::string control;     // cut at its first NUL
  std::string text;        // cut at its first NUL
  std::string raw_header;  // *.MSG: the header bytes as read
};

class Msg {
 public:
  // Made by MsgArea::OpenMsg only.
  Msg(MsgArea* area, MsgOpenMode mode, MsgRecord record);
  ~Msg();
  Msg(const Msg&) = delete;
  Msg& operator=(const Msg&) = delete;

  // Reads the header into *header (when not null), up to text.size() bytes
  // of text from `offset` on into `text`, and up to control.size() bytes of
  // control information into `control` (SOH-separated items, as stored).
  // Nothing is NUL-terminated by this call. Returns the number of text
  // bytes copied (0 when `text` is empty), or kMsgReadFailed. A message
  // opened with kCreate has nothing to read (kBadArgument).
  [[nodiscard]] uint32_t Read(XMsg* header, uint32_t offset,
                              std::span<char> text,
                              std::span<char> control = {});

  // Writes the message. The first call has append false and carries the
  // header, the first piece of text, the total text length of the whole
  // message (at least the length of this piece; 0 means just this piece)
  // and the control information. Later calls have append true, no header,
  // no control, and add text until the total is reached; a piece past the
  // total fails with kTooMuchText. The message is stored when the total is
  // reached, or at Close() with the text written so far. Bytes are stored
  // as given (a terminating NUL the caller counts in the lengths is kept).
  //
  // On a message opened with kWrite or kReadWrite only the header can be
  // rewritten: append false, a header, no text, total 0, no control.
  [[nodiscard]] MsgApiError Write(bool append, const XMsg* header,
                                  std::string_view text,
                                  uint32_t total_text_length,
                                  std::string_view control);

  // Stores a pending message and ends the handle (kNone on success; the
  // handle is ended also on failure). Later calls give kInvalidHandle.
  // Destruction closes an open handle.
  [[nodiscard]] MsgApiError Close();

  // Length of the text (up to a NUL in it) and of the control information
  // of a message opened for reading; 0 otherwise.
  uint32_t TextLength() const;
  uint32_t ControlLength() const;
  // The message number (for a new message: 0 until it is stored) and its
  // unique id.
  uint32_t number() const { return record_.number; }
  uint32_t uid() const { return record_.uid; }

 private:
  friend class MsgArea;

  MsgApiError Commit();

  MsgArea* area_;
  MsgOpenMode mode_;
  MsgRecord record_;

  // A new message collected by Write() until it is stored.
  bool started_ = false;
  bool stored_ = false;
  XMsg new_header_;
  std::string new_control_;
  std::string new_text_;
  uint32_t total_ = 0;
};

class MsgArea {
 public:
  virtual ~MsgArea();
  MsgArea(const MsgArea&) = delete;
  MsgArea& operator=(const MsgArea&) = delete;

  // Closes the area: releases its lock and files. kOpenMessages (and the
  // area stays open) while messages of it are open.
  [[nodiscard]] MsgApiError Close();

  // Opens message `number` (kCreate with 0: a new message). Null on
  // failure: kNotFound (no such message), kBadFrame or kCorruptedFile
  // (damaged), kBadArgument (kCreate with a number other than 0).
  [[nodiscard]] std::unique_ptr<Msg> OpenMsg(MsgOpenMode mode, uint32_t number);

  // Deletes message `number`; kNotFound when there is none.
  [[nodiscard]] MsgApiError KillMsg(uint32_t number);

  // Takes the area lock against other processes and other handles, without
  // waiting: kBusy while someone else holds it. Locking a locked handle is
  // kNone. While held, writes by this handle need no further locking.
  [[nodiscard]] MsgApiError Lock();
  // Releases the lock taken by Lock(); kNotLocked when it is not held.
  [[nodiscard]] MsgApiError Unlock();

  // The unique id of message `number`, 0 when there is none.
  [[nodiscard]] uint32_t MsgnToUid(uint32_t number);
  // The number of the message with unique id `uid` (or, with kNextHigher,
  // of the first message with a higher id), 0 when there is none.
  [[nodiscard]] uint32_t UidToMsgn(uint32_t uid, UidLookup lookup);

  // The highest message number (0 in an empty area) and the count of
  // messages; they differ only in *.MSG areas with gaps.
  [[nodiscard]] uint32_t HighMsg();
  [[nodiscard]] uint32_t NumMsg();

  const std::string& path() const { return path_; }
  uint16_t type() const { return type_; }
  bool is_echo() const { return (type_ & kAreaTypeEcho) != 0; }
  bool locked() const { return locked_; }

 protected:
  MsgArea(std::string path, uint16_t type);

  // Derived destructors call this first: it stores and ends the open
  // messages and closes the area if still open.
  void Shutdown();

  // The operation table. Each runs only on an open area; the wrappers
  // above check the handle and record the error code.
  // Releases files and locks; called once, by Close() or Shutdown().
  virtual void DoClose() = 0;
  // Fills *record for message `number` (mode other than kCreate).
  virtual MsgApiError DoOpenMsg(MsgOpenMode mode, uint32_t number,
                                MsgRecord* record) = 0;
  // Stores a new message; sets record->number and record->uid.
  virtual MsgApiError DoStoreNew(MsgRecord* record, const XMsg& header,
                                 std::string_view control,
                                 std::string_view text) = 0;
  // Rewrites the header of the existing message `record` in place.
  virtual MsgApiError DoRewriteHeader(MsgRecord* record,
                                      const XMsg& header) = 0;
  virtual MsgApiError DoKillMsg(uint32_t number) = 0;
  virtual MsgApiError DoLock() = 0;
  virtual MsgApiError DoUnlock() = 0;
  virtual uint32_t DoMsgnToUid(uint32_t number) = 0;
  virtual uint32_t DoUidToMsgn(uint32_t uid, UidLookup lookup) = 0;
  virtual uint32_t DoHighMsg() = 0;
  virtual uint32_t DoNumMsg() = 0;

 private:
  friend class Msg;

  void Forget(Msg* msg);

  std::string path_;
  uint16_t type_;
  bool open_ = true;
  bool locked_ = false;
  std::vector<Msg*> messages_;
};

}  // namespace zam

#endif  // ZAM_MSGAPI_MSG_AREA_H_
