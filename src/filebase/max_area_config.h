// Declaring automatically created file areas to the Maximus BBS: where the
// new FileArea blocks go, and the command that compiles the control files.
//
//   MaxAreaAdd <control-file> <level>[/<keys>] <access-text> [<division>]
//   MaxAreaCompile <command>
#ifndef ZAM_FILEBASE_MAX_AREA_CONFIG_H_
#define ZAM_FILEBASE_MAX_AREA_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_text.h"

namespace zam {

class MaxAreaConfig {
 public:
  // Takes a MaxAreaAdd or MaxAreaCompile line. kWrong for a second
  // statement of either kind, and for a MaxAreaAdd with an empty control
  // file or access text, a level word not starting with a digit, or a key
  // character other than "1"-"8" and "A"-"X".
  StatementResult ParseStatement(std::string_view line);

  // A MaxAreaAdd statement was read.
  bool defined() const { return defined_; }
  const std::string& control_file() const { return control_file_; }
  // The access new areas must be reachable with.
  uint16_t Level() const { return level_; }
  uint32_t Keys() const { return keys_; }
  // The "ACS" text of every new area.
  const std::string& access() const { return access_; }
  // Nested file division names joined with "."; empty for none.
  const std::string& division() const { return division_; }
  // Empty for none.
  const std::string& compile_command() const { return compile_command_; }

  enum class AddResult { kDone, kFailed };
  // Puts the FileArea block of a new area into the control file, inside the
  // configured division (see max_area_control.h), replacing the file in one
  // step through a temporary ".BAK" beside it. kDone also when MaxAreaAdd
  // is not configured. kFailed (logged with the reason; the control file
  // unchanged) when it cannot be read or written or its divisions do not
  // balance. `description` may be empty.
  [[nodiscard]] AddResult AddArea(std::string_view tag,
                                  std::string_view description,
                                  std::string_view download);
  // An area was added in this run.
  bool areas_added() const { return areas_added_; }

 private:
  StatementResult ParseAdd(std::string_view args);
  StatementResult ParseCompile(std::string_view args);

  bool defined_ = false;
  bool areas_added_ = false;
  bool compile_given_ = false;
  std::string control_file_;
  uint16_t level_ = 0;
  uint32_t keys_ = 0;
  std::string access_;
  std::string division_;
  std::string compile_command_;
};

}  // namespace zam

#endif  // ZAM_FILEBASE_MAX_AREA_CONFIG_H_
