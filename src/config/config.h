// The configuration of a run: every setting of the main configuration file
// (and of the FileArea file it names), built once by ReadConfiguration and
// read-only afterwards, except the area and link tables, which FileFix and
// automatic area creation change in memory.
#ifndef ZAM_CONFIG_CONFIG_H_
#define ZAM_CONFIG_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areamgr/filebone_list.h"
#include "config/desc_wrapper.h"
#include "config/file_area.h"
#include "config/file_link.h"
#include "config/link_word_memo.h"
#include "config/tag_fwd.h"
#include "core/aka_table.h"
#include "core/echo_toss_log.h"
#include "core/fido_address.h"
#include "filebase/max_area_config.h"
#include "msgapi/area_type.h"

namespace zam {

// One OutBound statement.
struct OutboundEntry {
  std::string directory;  // no trailing separator
  int16_t zone = 0;       // 0: the outbound of the main address's zone
};

// One NetMail statement.
struct NetMailArea {
  std::string path;
  uint16_t type = kAreaTypeMsg;  // kAreaTypeMsg, kAreaTypeSquish or Jam
  FidoAddress address;           // the main address unless "-p" names another
};

inline constexpr uint8_t kNewAreasPassthru = 0x01;  // NewAreasFromRec flags

// One NewAreasFrom statement: an uplink whose TICs may create areas.
struct NewAreasFromRec {
  FidoAddress from;
  std::optional<FidoAddress> aka;  // an entry of the AKA table, or none
  uint8_t flags = 0;               // kNewAreasPassthru
  uint16_t days = 0;               // keeping time of passthru areas
  std::string directory;           // base directory of the new areas
};

// One DescStart statement.
struct DescStartRec {
  std::vector<std::string> masks;  // reverse statement order
  std::string text;
};

// One ProtArea statement: the access needed to add matching areas.
struct ProtAreaRec {
  std::string mask;
  uint16_t level = 0;
  uint32_t keys = 0;
};

// AnnounceArea flags.
inline constexpr uint16_t kAnnounceFromNodeGiven =
    0x0001;  // the area's own FromNode
inline constexpr uint16_t kAnnounceOriginGiven =
    0x0002;                                             // the area's own Origin
inline constexpr uint16_t kAnnounceAttrGiven = 0x0004;  // the area's own Attr
inline constexpr uint16_t kAnnounceToNodeKnown = 0x4000;
inline constexpr uint16_t kAnnounceFromNodeKnown = 0x8000;

// A message area the new files are announced in (AreaPath or AreaTag and
// the statements after it).
struct AnnounceArea {
  std::optional<std::string> tag;   // echomail tag; none for AreaPath
  std::optional<std::string> path;  // message area path
  uint16_t type = 0;                // kAreaType* bits
  uint16_t flags = 0;               // kAnnounce* bits
  FidoAddress from_node;            // origin address of announcements
  FidoAddress to_node;              // destination address
  std::optional<std::string> from_name;
  std::optional<std::string> to_name;
  std::optional<std::string> subject;
  uint32_t attributes = 0;  // kMsg* bits
  uint16_t high_ascii = 0;  // bit 0: high ASCII allowed
  std::optional<std::string> prefix_file;
  std::optional<std::string> origin;
  std::optional<std::string> suffix_file;
  std::vector<std::string> announce_masks;     // reverse statement order
  std::vector<std::string> no_announce_masks;  // reverse statement order
};

// HoldEarlyTic without a value.
inline constexpr int32_t kHoldEarlyTicDefaultHours = 48;

// KillDate values.
inline constexpr uint8_t kKillDateCreation = 0;
inline constexpr uint8_t kKillDateWrite = 1;

struct Config {
  Config() = default;
  Config(Config&&) = default;
  Config& operator=(Config&&) = default;

  // The main configuration file as named on the command line.
  std::string config_file;

  std::optional<std::string> squish_cfg;    // SquishCfg
  std::optional<std::string> max_prm;       // MaxPrm, or $MAXIMUS
  std::optional<std::string> compress_cfg;  // CompressCfg
  bool file_base_update = false;            // FileBaseUpdate
  uint16_t unique_dmp_line = 0;             // UniqueDmpLine: bit 0
  int32_t msg_size = 12288;                 // MsgSize, at least 8192
  int32_t multi_line_desc_count = -1;       // MultiLineDesc; -1 off
  char multi_line_desc_char = ' ';
  bool forward_wild_req = false;  // ForwardWildReq
  // OutBound statements, in the reverse order of the statements.
  std::vector<OutboundEntry> outbounds;
  std::optional<std::string> tic_hold;  // TicHold, ends in a separator
  std::string new_areas_path;           // NewAreasPath
  std::vector<NewAreasFromRec> new_areas_from;
  std::vector<DescStartRec> desc_starts;
  // NoReplace masks, in the reverse order of the statements.
  std::vector<std::string> no_replace;
  bool check_crc = false;  // CheckCRC
  // HoldEarlyTic: how long a TIC whose file has not come yet is kept in
  // the inbound, counted from the TIC file's time; 0: not kept.
  int32_t hold_early_tic_hours = 0;
  // RunReport: the file the run appends its JSON lines to; none: no report.
  std::optional<std::string> run_report;
  bool no_raid_before_hatch = false;      // NoRaidBeforeHatch
  bool secure = true;                     // off by NoSecure; -t inverts
  uint8_t touch = 0;                      // TouchBits (core/file_ops.h)
  uint8_t kill_date = kKillDateCreation;  // KillDate
  bool busy_flags = false;                // BusyFlags
  bool kill_received = false;             // KillReceived
  std::vector<std::string> net_files;     // NetFile inbound directories
  AkaTable akas;                          // Address; the first is main
  std::vector<AnnounceArea> announce_areas;
  // AutoLink names, in the reverse order of the statements.
  std::vector<std::string> auto_link_names;
  std::vector<NetMailArea> netmail_areas;
  std::optional<std::string> help_file;  // HelpFile
  std::vector<ProtAreaRec> prot_areas;
  std::vector<TagFwdRec> tag_fwds;
  FileLinkTable file_links;
  FileAreaTable file_areas;
  // What the link words of the FileArea lines read so far say; emptied
  // once the configuration is read.
  LinkWordMemo link_words;
  // The file holding the FileArea statements: the TicAreaCfg file, or the
  // main configuration file.
  std::string file_area_file;
  bool separate_file_area_file = false;
  std::string saved_attach_file;     // configuration name, ".SAV"
  std::string forward_request_file;  // configuration name, ".FWD"

  // The modules that read their own statements.
  EchoTossLogWriter echo_toss_log;
  FileBoneList file_bone;
  DescWrapper desc_wrapper;
  MaxAreaConfig max_area;

  // The OutBound statement for `zone`, else the zone-0 one; null when there
  // is neither.
  const OutboundEntry* OutboundFor(int16_t zone) const;
  // The first netmail area whose address is in `zone`, else the first one;
  // null when there is none.
  const NetMailArea* NetmailAreaForZone(int16_t zone) const;
};

}  // namespace zam

#endif  // ZAM_CONFIG_CONFIG_H_
