// Text from other systems (file names, area tags, descriptions of TICs) as
// it goes into an announcement message.
#ifndef ZAM_AREAMGR_ANNOUNCE_TEXT_H_
#define ZAM_AREAMGR_ANNOUNCE_TEXT_H_

#include <string>
#include <string_view>

namespace zam {

// `text` with every character of code 128..255 replaced by a plain ASCII
// look-alike (code 255 becomes code 127), unless `high_ascii_ok`.
// Control characters other than carriage return, line feed and tab become
// '?' in either case: a NUL would end the message text there and a 0x01
// at a line start would pass for a kludge line.
std::string AnnounceText(std::string_view text, bool high_ascii_ok);

// A one-line field of an entry line (file name, area tag): every control
// character, line ends included, becomes '?', so that the field cannot
// start a line of its own.
std::string AnnounceField(std::string_view text);

}  // namespace zam

#endif  // ZAM_AREAMGR_ANNOUNCE_TEXT_H_
