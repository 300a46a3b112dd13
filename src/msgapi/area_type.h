// The type word of a message area, as the message-base library takes it
// when opening an area and as the configuration keeps it for netmail and
// announcement areas: one of the formats, plus kAreaTypeEcho for an
// echomail area.
#ifndef ZAM_MSGAPI_AREA_TYPE_H_
#define ZAM_MSGAPI_AREA_TYPE_H_

#include <cstdint>

namespace zam {

inline constexpr uint16_t kAreaTypeMsg = 0x01;     // *.MSG directory
inline constexpr uint16_t kAreaTypeSquish = 0x02;  // Squish .sqd/.sqi
inline constexpr uint16_t kAreaTypeJam = 0x08;     // JAM .jhr/.jdt/.jdx/.jlr
inline constexpr uint16_t kAreaTypeEcho = 0x80;    // an echomail area

}  // namespace zam

#endif  // ZAM_MSGAPI_AREA_TYPE_H_
