// The zam program: everything happens in RunZam().
#include "driver/run.h"

int main(int argc, char** argv) { return zam::RunZam(argc, argv); }
