// Max.Prm images for tests, in either layout.
#ifndef ZAM_FILEBASE_TESTING_MAX_PRM_IMAGE_H_
#define ZAM_FILEBASE_TESTING_MAX_PRM_IMAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "filebase/max_prm.h"

namespace zam {

// A parameter file holding the three paths and the flags word, every other
// byte zero.
std::string MakeMaxPrmImage(MaxLayout layout, std::string_view system_path,
                            std::string_view echo_toss_log,
                            std::string_view file_area, uint16_t flags);

}  // namespace zam

#endif  // ZAM_FILEBASE_TESTING_MAX_PRM_IMAGE_H_
