// Reading the main configuration file.
#ifndef ZAM_CONFIG_READ_CONFIGURATION_H_
#define ZAM_CONFIG_READ_CONFIGURATION_H_

#include <string_view>

#include "config/config.h"
#include "core/exit_code.h"

namespace zam {

// Reads the main configuration file `path` into *config (which should be
// freshly constructed), then the FileArea file it names, and resolves the
// announcement areas through the Squish configuration. Statement errors are
// reported ("!Cfg Error: %s" and the like) and reading goes on. StatusLog
// opens the log when none is open yet.
//
// Results:
//   Continue()                 the configuration is usable;
//   Stop(kConfigNotFound)      the file or the TicAreaCfg file cannot be
//                              opened ("!\n%s not found !\n\n" logged);
//   Stop(kLogOpen)             StatusLog's log cannot be opened
//                              ("\nError opening %s !\n\n" on the screen);
//   Stop(kFatalConfig)         a fatal statement error, a Squish
//                              configuration problem, an announcement area
//                              without FromNode, no Address statement, or
//                              file areas without a TicHold directory.
RunStatus ReadConfiguration(std::string_view path, Config* config);

}  // namespace zam

#endif  // ZAM_CONFIG_READ_CONFIGURATION_H_
