// The run driver: command line, instance lock, configuration, the job of
// the run, the end-of-run routine and the exit code.
#ifndef ZAM_DRIVER_RUN_H_
#define ZAM_DRIVER_RUN_H_

namespace zam {

// Runs the program with its command line; returns the process exit code.
// Nothing else in the program ends the process.
int RunZam(int argc, char** argv);

}  // namespace zam

#endif  // ZAM_DRIVER_RUN_H_
