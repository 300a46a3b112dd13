// Every file name the program makes or recognises, in one place: the
// BinkleyTerm-style outbound (flow files, busy flags, point and zone
// directories), the TIC names of the hold directory and of refused TICs, and
// the files named after the configuration file.
//
// Outbound names are made in lower case when
// CurrentHost().LowerCaseOutbound() (mailers on a case-sensitive host look
// for nothing else), else in upper case; the parsers accept any case.
#ifndef ZAM_CORE_FILE_NAMES_H_
#define ZAM_CORE_FILE_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/fido_address.h"

namespace zam {

// ---- Outbound ----

// True for the flavour letters of flow files: 'F' normal, 'H' hold,
// 'C' crash, 'D' direct (upper case only).
bool IsFlavourLetter(char c);

// The name of a destination's flow file of flavour `flavour` (a flavour
// letter) inside its own directory: "%04hX%04hX.%cLO" (net, node) for a
// node, "0000%04hX.%cLO" (point) for a point.
std::string MakeFlowFileName(const FidoAddress& a, char flavour);
// The busy flag beside the flow files: "%04hX%04hX.BSY" for a node,
// "0000%04hX.BSY" for a point.
std::string MakeBusyFlagName(const FidoAddress& a);
// A point's directory inside the zone directory: "%04hX%04hX.PNT" with the
// net and node of `a`.
std::string MakePointDirectoryName(const FidoAddress& a);
// The suffix of another zone's directory: ".%03hX". None when the zone is
// above 0xFFF (as an unsigned number), which three digits cannot express.
std::optional<std::string> MakeZoneExtension(int16_t zone);

// An outbound file name: exactly eight hexadecimal digits, a dot, and an
// extension that holds no further dot (possibly empty).
struct OutboundFileName {
  uint32_t number = 0;    // the eight digits
  std::string extension;  // as written, without the dot
  // For a file in a zone directory: the net and node it names.
  uint16_t net() const { return static_cast<uint16_t>(number >> 16); }
  uint16_t node() const { return static_cast<uint16_t>(number & 0xFFFF); }
};
std::optional<OutboundFileName> ParseOutboundFileName(std::string_view name);

// The net and node named by a point directory "XXXXXXXX.PNT" (any case).
struct NetNode {
  uint16_t net = 0;
  uint16_t node = 0;
};
std::optional<NetNode> ParsePointDirectoryName(std::string_view name);

// The zone of a zone directory named `name`: `base_name` (compared without
// regard to case), a dot, and exactly three hexadecimal digits.
std::optional<uint16_t> ParseZoneDirectoryName(std::string_view name,
                                               std::string_view base_name);

// What an outbound file extension (three letters, any case) stands for.
enum class OutboundFileKind { kFlowFile, kPacket };
struct OutboundExtension {
  OutboundFileKind kind = OutboundFileKind::kFlowFile;
  char flavour = 'F';  // 'F', 'H', 'C' or 'D'
  bool leave = false;  // the "N" forms: NFO.., NOT..
};
// FLO HLO CLO DLO, OUT HUT CUT DUT, NFO NHO NCO NDO, NOT NHT NCT NDT; none
// for any other extension (busy flags, requests, ...).
std::optional<OutboundExtension> ParseOutboundExtension(std::string_view ext);

// ---- TIC files ----

// The inbound pattern of received TICs.
inline constexpr std::string_view kTicPattern = "*.TIC";
// True when `name` ends in ".TIC" (any case) after a non-empty body.
bool IsTicFileName(std::string_view name);

// "TK%06lu.TIC" with `number` modulo 1,000,000.
std::string MakeTicHoldName(uint64_t number);
// `hold_dir` (with or without its trailing separator) joined with
// MakeTicHoldName(number).
std::string MakeTicHoldPath(std::string_view hold_dir, uint64_t number);
// The number of a hold name "TK" + six decimal digits + ".TIC" (any case).
std::optional<uint32_t> ParseTicHoldName(std::string_view name);

// The name a refused TIC is renamed to: its extension becomes ".BAD".
std::string MakeBadTicPath(std::string_view tic_path);

// ---- Files named after the configuration file ----

// The instance lock: the configuration path with extension ".BSY".
std::string MakeInstanceLockPath(std::string_view config_path);
// The pending-attach file: extension ".SAV".
std::string MakePendingAttachPath(std::string_view config_path);
// Its work copy while attaches are re-sent: extension ".SA$". Takes the
// configuration path or the pending-attach path alike.
std::string MakePendingWorkPath(std::string_view config_path);
// The forwarded-request file: extension ".FWD".
std::string MakeForwardedRequestPath(std::string_view config_path);

}  // namespace zam

#endif  // ZAM_CORE_FILE_NAMES_H_
