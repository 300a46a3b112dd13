#include "driver/run.h"

namespace zam {

int RunZam(int, char**) { return 1; }

}  // namespace zam
