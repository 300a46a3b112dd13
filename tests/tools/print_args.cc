// A program for the host tests: writes the number of its arguments and each
// argument, every one followed by '|', to "args.txt" in its current
// directory, so that a test sees what a started program received.
#include <cstdio>

int main(int argc, char** argv) {
  std::FILE* out = std::fopen("args.txt", "wb");
  if (out == nullptr) return 2;
  std::fprintf(out, "%d|", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s|", argv[i]);
  return std::fclose(out) == 0 ? 0 : 2;
}
