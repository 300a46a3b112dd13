// The description announcements show under each new file, built from the
// description lines of its TIC.
#ifndef ZAM_TIC_ANNOUNCE_DESCRIPTION_H_
#define ZAM_TIC_ANNOUNCE_DESCRIPTION_H_

#include <string>

#include "tic/tic_file.h"

namespace zam {

// The "Ldesc" lines when their text is longer than the "Desc" lines, else
// the "Desc" lines, with each line's keyword and one blank dropped, wrapped
// at 75 characters (at a blank when one lies after column 37, else cut
// hard), each output line indented by four blanks, lines separated by CR,
// no CR at the end. An empty source line gives an empty output line. At
// most kDescriptionWorkSize characters: a line that does not fit loses its
// rest.
std::string FormatAnnounceDescription(const TicFile& tic);

}  // namespace zam

#endif  // ZAM_TIC_ANNOUNCE_DESCRIPTION_H_
