// Control information ("kludges"): the lines of a message that start with
// SOH (0x01). The library keeps them as a control block of SOH-separated
// items without line ends (as the Squish format stores them); a *.MSG file
// carries them as lines at the start of its text.
#ifndef ZAM_MSGAPI_CONTROL_INFO_H_
#define ZAM_MSGAPI_CONTROL_INFO_H_

#include <optional>
#include <string>
#include <string_view>

#include "msgapi/xmsg.h"

namespace zam {

// Splits `text` into the run of kludge lines at its start, as a control
// block (each item keeps its SOH and loses its line end: CR, CR LF or LF),
// and the rest of the text.
void SplitKludgeLines(std::string_view text, std::string* control,
                      std::string* rest);

// The items of a control block (up to a NUL in it) as kludge lines, each
// SOH + item + CR. Empty items are dropped.
std::string KludgeLines(std::string_view control);

// The text after `tag` of the first control item that starts with it
// ("INTL " gives "2:345/6 1:123/4"); none when no item does.
std::optional<std::string_view> FindControlItem(std::string_view control,
                                                std::string_view tag);

// Takes zones and points from the INTL, FMPT and TOPT items of `control`
// into the addresses of *header; net and node from INTL as well. Malformed
// items are ignored.
void ApplyAddressKludges(std::string_view control, XMsg* header);

// The INTL, FMPT and TOPT items that carry the zones and points of a
// netmail message's `header`, as a control block ("\x01INTL 2:345/6
// 1:123/4\x01FMPT 5"): INTL when both zones are known, FMPT and TOPT for
// points other than 0; each only when `control` does not already have one.
std::string AddressControlItems(const XMsg& header, std::string_view control);

// The same items as kludge lines (SOH + item + CR), for a *.MSG message.
std::string AddressKludgeLines(const XMsg& header, std::string_view control);

}  // namespace zam

#endif  // ZAM_MSGAPI_CONTROL_INFO_H_
