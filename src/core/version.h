// The program's name and version.
#ifndef ZAM_CORE_VERSION_H_
#define ZAM_CORE_VERSION_H_

namespace zam {

inline constexpr unsigned short kVersionMajor = 2;
inline constexpr unsigned short kVersionMinor = 34;
// "ZAM NT 2.34": banner, log begin/end lines, tear lines.
inline constexpr char kProgramVersion[] = "ZAM NT 2.34";

}  // namespace zam

#endif  // ZAM_CORE_VERSION_H_
