// A *.MSG area: a directory holding one message per file, "<n>.msg".
//
// Numbers are the file numbers found when the area is opened (and when it
// is locked); the unique id of a message is its number. A new message gets
// the highest number + 1, at least 2 (1.MSG belongs to the tosser, in
// netmail and echomail areas alike). It is written whole to "zam<pid>.$$$"
// in the area and renamed to its number without replacing, so two writers
// never share a number and a killed run leaves no message cut short (at
// most that temporary, which the next write removes once its process is
// gone). New files take the extension case of the area's
// existing messages, else ".msg" on hosts that want lower-case names and ".MSG"
// elsewhere.
//
// Written text: the INTL, FMPT and TOPT lines of a netmail message (zones
// and points do not fit the header), then the control items as kludge
// lines, then the text, ended by a NUL. Read text: the leading kludge lines
// become the control information (INTL, FMPT and TOPT also fill the header
// addresses; zones still 0 take the default zone of MsgOpenApi), the rest
// is the text.
//
// Locking: no convention exists for *.MSG areas, so this library's own is a
// region lock on byte 0 (length 1) of the file "zam.lck" in the area
// directory. Lock() creates that file if needed and holds the lock until
// Unlock(); a killed process loses the lock with its files, so a stale
// lock file blocks nobody. Opening the area, writing and killing fail with
// kBusy while another handle holds the lock (writes and kills wait for it
// kWriteLockTries times, a second apart); they do not create the file.
#ifndef ZAM_MSGAPI_MSG_FILE_AREA_H_
#define ZAM_MSGAPI_MSG_FILE_AREA_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgapi/base_io.h"
#include "msgapi/msg_area.h"
#include "platform/host.h"

namespace zam {

// The lock file of a *.MSG area.
inline constexpr char kMsgAreaLockFile[] = "zam.lck";

class MsgFileArea : public MsgArea {
 public:
  // Opens the directory `path`; with kCreateIfMissing a missing directory
  // is created (its parent must exist). Null on failure with *error set.
  static std::unique_ptr<MsgFileArea> Open(std::string_view path,
                                           AreaOpenMode mode, uint16_t type,
                                           uint16_t default_zone,
                                           MsgApiError* error);
  ~MsgFileArea() override;

 private:
  MsgFileArea(std::string path, uint16_t type, uint16_t default_zone);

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

  // Lists the directory into files_.
  MsgApiError Scan();
  // The path of message `number`: its file as found, else a new name.
  std::string MessagePath(uint32_t number) const;
  // Waits for a lock held elsewhere to go away (nothing when this handle
  // holds it, or when there is no lock file). *lock holds it meanwhile.
  MsgApiError WaitForLock(std::unique_ptr<File>* file, RegionLock* lock,
                          int tries);

  uint16_t default_zone_;
  std::map<uint32_t, std::string> files_;  // number -> file name
  std::string extension_;                  // ".msg" or ".MSG"
  // "zam<pid>.$$$" temporaries found by Scan(); the next write removes
  // those whose process is gone.
  std::vector<std::string> stale_temps_;
  std::unique_ptr<File> lock_file_;
  RegionLock lock_;
};

}  // namespace zam

#endif  // ZAM_MSGAPI_MSG_FILE_AREA_H_
