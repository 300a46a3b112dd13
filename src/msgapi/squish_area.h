// A Squish message base: `<path>.sqd` (base header and frames) and
// `<path>.sqi` (index), as other FidoNet software keeps them.
//
// Locking: a process that changes the base holds an exclusive region lock
// on byte 0 (length 1) of the .sqd from reading the base header to writing
// it back. Lock() holds it until Unlock(); without Lock() every write takes
// it for the time of the write (trying kWriteLockTries times, a second
// apart). Opening takes it for a moment to read a consistent header and
// fails with kBusy while someone else holds it.
//
// Writing appends the new frame at the end of the data, or reuses the
// smallest free frame that is large enough; killing moves the frame to the
// end of the free chain. A new message becomes part of the base with the
// base header, written last: a run killed before leaves the old messages
// as they were, and at most the leftovers the next write passes over (an
// index record past num_msg, a next link of the last frame to the frame
// never taken in, a free chain half relinked, which is then forgotten: free
// frames are only room). A kill writes its base header last too; the next
// change finishes a kill a run left half done (RepairKilledKill). When the base
// header sets max_msg, writing a new message deletes messages from number
// skip_msg + 1 on until max_msg remain (never the new one).
//
// Damage: a base header, index or chain that does not hold together gives
// kCorruptedFile; a frame that is not a sound message frame gives kBadFrame.
// Every offset and length is checked against the data before it is used,
// and nothing is written before the frames a change touches have been
// checked.
#ifndef ZAM_MSGAPI_SQUISH_AREA_H_
#define ZAM_MSGAPI_SQUISH_AREA_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgapi/base_io.h"
#include "msgapi/msg_area.h"
#include "msgapi/squish_format.h"
#include "platform/host.h"

namespace zam {

class SquishArea : public MsgArea {
 public:
  // Opens the base at `path` (no extension; the files are found without
  // regard to case and created as "<path>.sqd" and "<path>.sqi"). With
  // kCreateIfMissing a missing base is created empty. Read-only files open
  // for reading (writes then fail with kAccessDenied). Null on failure
  // with *error set.
  static std::unique_ptr<SquishArea> Open(std::string_view path,
                                          AreaOpenMode mode, uint16_t type,
                                          MsgApiError* error);
  ~SquishArea() override;

  // The base header as last read or written (tests and tools).
  const SquishBaseHeader& base_header() const { return header_; }

 private:
  struct Frame {
    uint32_t offset = 0;
    SquishFrameHeader header;
  };
  // The lock a change holds: the area's own when Lock() was called,
  // otherwise one taken for this change.
  class WriteScope;

  SquishArea(std::string path, uint16_t type, std::unique_ptr<File> sqd,
             std::unique_ptr<File> sqi, bool read_only);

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

  // Writes an empty base into the (locked, empty) files.
  MsgApiError Initialize();
  // Re-reads the base header; when it changed, checks it against the file
  // sizes and forgets the cached index. A kill stopped after its index
  // shift is finished (`locked`: this handle holds the area lock and may
  // write) or read as finished.
  MsgApiError Refresh(bool locked = false);
  // Checks `h` against the sizes of the two files. *one_short: the index
  // holds one record fewer than num_msg (a kill stopped before its base
  // header), for RepairKilledKill() to look at.
  MsgApiError CheckHeader(const SquishBaseHeader& h, bool* one_short);
  // Finishes a kill (a purge, a kill of a request) that a killed run left
  // half done. A kill marks the frame as being changed (frame type 3),
  // makes its index record's id invalid, shifts the later records down,
  // truncates the index, relinks the chain, frees the frame, and writes
  // the base header last. Wherever it stopped, the message chain read
  // forward and the index agree but for the marked frame (in the chain
  // until relinked) and one record the shift left behind (invalid, cut or
  // a second copy); when that holds, checked before anything is written,
  // the index is written again from the frames, the chain relinked, the
  // frame freed and the base header written. With `write` false only
  // header_ and the cached index take the result. kCorruptedFile when the
  // base is damaged otherwise.
  MsgApiError RepairKilledKill(bool write);
  // Under the lock, before a change: repairs when the index shows the
  // signs of a kill stopped inside its shift.
  void RepairIfKilled();
  MsgApiError WriteHeader();

  // The frame header at `offset`, checked to lie within the data with a
  // sound id and lengths (kBadFrame otherwise).
  MsgApiError ReadFrame(uint32_t offset, Frame* frame);
  MsgApiError WriteFrameHeader(const Frame& frame);
  // True when the next link of `last`, the base's last frame, is 0 or names
  // what a write killed before its base header leaves: a message frame
  // whose previous link is `last` but that the base never took in.
  bool NextIsLeftOver(const Frame& last);
  // kCorruptedFile when the message in the frame of `rec` carries another
  // unique id than the index record.
  MsgApiError CheckOwner(const SquishIndexRecord& rec);

  // Index record of message `number` (1-based, at most num_msg), from the
  // cached index when loaded unless `from_disk`.
  MsgApiError ReadIndex(uint32_t number, SquishIndexRecord* record,
                        bool from_disk = false);
  MsgApiError WriteIndex(uint32_t number, const SquishIndexRecord& record);
  // Loads the whole index into index_ (checked to be sorted).
  MsgApiError LoadIndex();
  // The first `n` records of the index file as they are; kCorruptedFile
  // when it holds fewer.
  MsgApiError ReadIndexRecords(size_t n, std::vector<SquishIndexRecord>* out);
  // Position (0-based) of the first valid record with umsgid >= uid, or
  // index_.size(). Needs LoadIndex().
  size_t LowerBound(uint32_t uid) const;

  // The parts of a change; they run under a WriteScope.
  MsgApiError StoreLocked(MsgRecord* record, const XMsg& header,
                          std::string_view control, std::string_view text);
  MsgApiError KillLocked(uint32_t number);
  // Best-fitting free frame for `need` bytes (kFound), with the frames
  // before and after it in the chain; kNone when none is large enough,
  // kDamaged when the free chain does not hold together.
  enum class FreeFrame { kFound, kNone, kDamaged };
  FreeFrame FindFreeFrame(uint32_t need, Frame* found, Frame* before,
                          Frame* after);

  std::unique_ptr<File> sqd_;
  std::unique_ptr<File> sqi_;
  bool read_only_;
  RegionLock lock_;  // held between Lock() and Unlock()
  SquishBaseHeader header_;
  std::string header_bytes_;  // header_ as on disk, to see changes
  std::vector<SquishIndexRecord> index_;
  bool index_loaded_ = false;
  // header_ and index_ show a repair not yet written (RepairKilledKill).
  bool repaired_in_memory_ = false;
};

}  // namespace zam

#endif  // ZAM_MSGAPI_SQUISH_AREA_H_
