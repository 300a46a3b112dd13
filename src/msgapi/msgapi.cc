/*
 * Keeps the library's open state and sends each MsgOpenArea call to the *.MSG, Squish or JAM
 * implementation according to the type. The information given to MsgOpenApi is held until
 * MsgCloseApi; of it, only the default zone is passed on, to *.MSG areas.
 */
#include "msgapi/msgapi.h"

#include "msgapi/jam_area.h"
#include "msgapi/msg_file_area.h"
#include "msgapi/squish_area.h"

namespace zam {

namespace {

bool g_open = false;
MsgApiMinInfo g_info;

}  // namespace

int MsgOpenApi(const MsgApiMinInfo& info) {
  if (g_open) {
    SetMsgApiError(MsgApiError::kBadArgument);
    return -1;
  }
  g_open = true;
  g_info = info;
  return 0;
}

int MsgCloseApi() {
  if (!g_open) {
    SetMsgApiError(MsgApiError::kBadArgument);
    return -1;
  }
  g_open = false;
  // Clears the default zone, so areas opened from now on get zone 0.
  g_info = MsgApiMinInfo();
  return 0;
}

bool MsgApiIsOpen() { return g_open; }

std::unique_ptr<MsgArea> MsgOpenArea(std::string_view path, AreaOpenMode mode,
                                     uint16_t type) {
  if (path.empty() || (mode != AreaOpenMode::kExisting &&
                       mode != AreaOpenMode::kCreateIfMissing)) {
    SetMsgApiError(MsgApiError::kBadArgument);
    return nullptr;
  }
  MsgApiError error = MsgApiError::kNone;
  std::unique_ptr<MsgArea> area;
  // The echo bit does not affect the choice of format. Any other extra bit matches no case and
  // ends as kBadArgument.
  switch (type & ~kAreaTypeEcho) {
    case kAreaTypeMsg:
      area = MsgFileArea::Open(path, mode, type, g_info.def_zone, &error);
      break;
    case kAreaTypeSquish:
      area = SquishArea::Open(path, mode, type, &error);
      break;
    case kAreaTypeJam:
      area = JamArea::Open(path, mode, type, &error);
      break;
    default:
      error = MsgApiError::kBadArgument;
      break;
  }
  // A success leaves the previous error code in place.
  if (area == nullptr) SetMsgApiError(error);
  return area;
}

}  // namespace zam
