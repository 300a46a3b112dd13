// Automatic creation of an area that a TIC from an uplink names
// ("NewAreasFrom").
#ifndef ZAM_TIC_NEW_AREA_H_
#define ZAM_TIC_NEW_AREA_H_

#include <string_view>

#include "config/config.h"
#include "config/file_area.h"
#include "tic/toss_context.h"

namespace zam {

// Creates the area `tag` for a TIC from the uplink of `from`: its
// directory, its FileArea record with the uplink and the systems that want
// it linked, the rewritten area configuration. Returns the new area, or
// null when it could not be created (the TIC is then refused with "Cannot
// Create Area").
//
// Not built yet: every call fails, so a TIC for an unknown area from an
// uplink is refused and kept as ".BAD" for the sysop.
FileAreaRec* CreateNewArea(TossContext& ctx, std::string_view tag,
                           const NewAreasFromRec& from);

}  // namespace zam

#endif  // ZAM_TIC_NEW_AREA_H_
