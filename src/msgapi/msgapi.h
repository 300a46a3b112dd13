// The message-base library: its entry points.
//
// MsgOpenApi() and MsgCloseApi() open and close the library, MsgOpenArea()
// opens an area; LastMsgApiError() (msgapi/msgapi_error.h) tells why a call
// failed. Every other operation is reached through the area handle
// MsgOpenArea returns (msgapi/msg_area.h). Areas are *.MSG directories
// (msgapi/msg_file_area.h), Squish bases (msgapi/squish_area.h) or JAM
// bases (msgapi/jam_area.h), stored
// in the formats other FidoNet software reads. All I/O goes through
// CurrentHost().
#ifndef ZAM_MSGAPI_MSGAPI_H_
#define ZAM_MSGAPI_MSGAPI_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "msgapi/msg_area.h"
#include "msgapi/msgapi_error.h"

namespace zam {

// What the caller tells the library when opening it.
struct MsgApiMinInfo {
  uint16_t req_version = 0;  // 0: whatever this library offers
  uint16_t def_zone = 0;     // zone for *.MSG addresses without one; 0: none
};

// Opens the library. 0 on success; -1 when it is already open
// (kBadArgument).
[[nodiscard]] int MsgOpenApi(const MsgApiMinInfo& info);
// Closes the library. 0 on success; -1 when it is not open
// (kBadArgument). Areas still open stay usable; they are the caller's.
[[nodiscard]] int MsgCloseApi();
// True between MsgOpenApi and MsgCloseApi.
bool MsgApiIsOpen();

// Opens the area at `path`: for Squish the base name without
// extension (also for JAM), for *.MSG the directory. `type` is
// kAreaTypeMsg, kAreaTypeSquish or kAreaTypeJam, plus kAreaTypeEcho for an
// echomail area. Returns the
// area handle, or null with LastMsgApiError() set: kNotFound (missing, mode
// kExisting), kBusy (another process or handle holds the area lock),
// kCorruptedFile (a damaged base header or index), kBadArgument (unknown
// type or mode, empty path), kAccessDenied. Works also while the library is
// not open (default zone 0 then).
[[nodiscard]] std::unique_ptr<MsgArea> MsgOpenArea(std::string_view path,
                                                   AreaOpenMode mode,
                                                   uint16_t type);

}  // namespace zam

#endif  // ZAM_MSGAPI_MSGAPI_H_
