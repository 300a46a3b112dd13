// Automatic creation of an area that a TIC from an uplink names
// ("NewAreasFrom"): its directory, its FileArea record with the uplink and
// the systems that want it linked, the rewritten area configuration.
//
// The tag comes from a remote system. It never becomes a path of its own
// (the directory name is made of its safe characters, always one level
// below the base directory), and it is refused when the area configuration
// could not hold it as one tag (control characters, a double quote, a
// ';').
#ifndef ZAM_TIC_NEW_AREA_H_
#define ZAM_TIC_NEW_AREA_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/file_area.h"
#include "tic/toss_context.h"

namespace zam {

// Creates the area `tag` for a TIC from the uplink of `from`:
//  1. its directory (MakeNewAreaDir below from.directory); on failure
//     "!Error: cannot create area \"%s\" in \"%s\"";
//  2. the FileBone entry of the tag, if any (not marked);
//  3. the uplink's FileLink; without one "!From address %s is not a
//     FileLink !" (the directory made stays);
//  4. the record, inserted before the first area whose tag is greater
//     (without regard to case): the directory, from's AKA, passthru with
//     from's days when from says so, direction the FileBone entry's or "O";
//  5. the uplink linked so that it may send (an explicit "I" or "*" only
//     when its own direction, or else the area's, would not let it);
//  6. every other FileLink whose auto-link masks match the tag and that
//     passes HasAccess (with its level, keys and the FileBone entry);
//  7. the FileLinks that asked for the tag through FileFix (their requests
//     are taken from the forwarded-request file), with the same access
//     check;
//  8. the tag marked local in the FileBone index;
//  9. the quote marks and the columns of the area configuration;
// 10. the area configuration rewritten (RewriteAreaConfig); when that
//     fails the area is taken out of the run's table again and null is
//     returned (the directory stays: it is empty and harmless);
// 11. the Maximus area, when new Maximus areas are configured and the
//     area passes their access check ("!Error adding area to Maximus
//     ctl." when that fails; the area still counts).
// Returns the new area, or null when it could not be created (the TIC is
// then refused with "Cannot Create Area"). A tag the configuration could
// not hold is refused before anything is made ("!Error: area tag %s cannot
// be written to the area configuration").
FileAreaRec* CreateNewArea(TossContext& ctx, std::string_view tag,
                           const NewAreasFromRec& from);

// The directory name a tag gives: its first 8 characters, each one that
// may not appear in a file name (below 0x21, above 0x7E, '"', * + , . / :
// ; < = > ? [ \ ] |) replaced by '_'; a name that is a device name on the
// system's home platform (CON, NUL, AUX, PRN, COM1..9, LPT1..9, CLOCK$
// cannot occur) gets a '_' appended.
std::string NewAreaDirName(std::string_view tag);

// Makes the base directory when missing, then the first of
// base + NewAreaDirName(tag), then ".000" to ".999" after it, that does not
// exist yet. Returns the directory, ending in a separator, or nullopt when
// none could be made.
std::optional<std::string> MakeNewAreaDir(std::string_view base,
                                          std::string_view tag);

// Inserts a link entry for `link` with `flags` into `area`'s links before
// the first entry whose address is greater (zone, net, node, point).
void AddAreaLink(const FileLinkTable& links, FileAreaRec* area,
                 const FileLinkRec* link, uint8_t flags);

// True when `tag` can be written into the area configuration and read back
// as the same single tag: not empty, no control character or DEL, no '"'
// and no ';'.
bool TagFitsAreaConfig(std::string_view tag);

}  // namespace zam

#endif  // ZAM_TIC_NEW_AREA_H_
