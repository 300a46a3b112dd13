// The outbound as it stands: every flow file and packet of every
// destination, in the main outbound, in the other zones' directories
// (base.ZZZ) and in point directories (NNNNnnnn.PNT), names in any case.
#ifndef ZAM_OUTBOUND_OUTBOUND_SCAN_H_
#define ZAM_OUTBOUND_OUTBOUND_SCAN_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/fido_address.h"
#include "outbound/outbound.h"

namespace zam {

class PassthruSet;

// How a flow file line asks the mailer to treat its file. Lines marked
// sent ("~", or the older "!") are not listed; "@" is a plain line.
enum class ListedMode : uint8_t {
  kPlain = 0,
  kTrunc = 1,     // "#": truncated once sent
  kKill = 2,      // "^" (or "-"): deleted once sent
  kPassthru = 3,  // a plain line naming a collected passthru file
};

struct ListedFile {
  std::string path;   // as the flow file gives it
  int64_t size = -1;  // -1: missing
  ListedMode mode = ListedMode::kPlain;
};

// OutboundItem::flags: bits 0-1 the flavour, then these.
enum OutboundItemFlags : uint32_t {
  kItemFlavourMask = 0x03,  // 0 Normal, 1 Hold, 2 Crash, 3 Direct
  kItemFlowFile = 0x04,     // otherwise a packet
  kItemLeave = 0x08,        // an "N" extension (NFO.., NOT..)
  kItemBusy = 0x10,         // the destination was busy: nothing was read
};

// One recognised outbound file.
struct OutboundItem {
  FidoAddress destination;
  uint32_t flags = 0;
  // A packet's size; a flow file's total of the listed files that exist;
  // -1 when the file could not be read.
  int64_t size = 0;
  std::vector<ListedFile> files;  // flow files only, in file order
  std::string path;               // the outbound file itself
  // A flow file that could not be read while passthru files were being
  // marked: what it lists is unknown.
  bool unread_for_cleaning = false;
};

// Walks the outbound one recognised file at a time.
//
// With BusyFlags, each file's destination flag is taken while it is read;
// a destination that is busy gives an item with kItemBusy, size 0 and no
// listed files. With a passthru set, every path a flow file lists is
// marked in it, also in the flow files of busy destinations (read then
// only for that, without being shown): a file such a flow file may list is
// never taken for sent.
class OutboundScanner {
 public:
  // `outbound` and `passthru` (may be null) must outlive the scanner.
  OutboundScanner(const Outbound& outbound, PassthruSet* passthru);

  // The next item, or none at the end. Directories are visited in the
  // order of the OutBound statements, each one once; names in a directory
  // in byte order.
  std::optional<OutboundItem> Next();

  // False when a directory of the outbound exists but could not be
  // listed: what it holds is unknown.
  bool complete() const { return !incomplete_; }

 private:
  struct Candidate {
    std::string path;
    FidoAddress destination;
  };
  struct ZoneDir {
    std::string path;
    int16_t zone = 0;
  };

  void PlanZoneDirectories();
  // Queues the files of zone directory `z` and its point directories.
  void ListZoneDirectory(const ZoneDir& z);
  std::optional<OutboundItem> Analyse(const Candidate& c);
  // Reads flow file `path`; with `show` its lines go into *item.
  void ReadFlowFile(const std::string& path, bool show, OutboundItem* item);

  const Outbound& outbound_;
  PassthruSet* passthru_;
  std::vector<ZoneDir> zone_dirs_;
  size_t next_zone_ = 0;
  std::deque<Candidate> queue_;
  bool incomplete_ = false;
};

// The report names: "Normal", "Hold", "Crash", "Direct".
const char* FlavourName(uint32_t item_flags);

}  // namespace zam

#endif  // ZAM_OUTBOUND_OUTBOUND_SCAN_H_
