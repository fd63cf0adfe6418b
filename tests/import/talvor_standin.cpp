// Records the arguments it was started with, one per line, into the file
// named by TALVOR_RECORD (written under a temporary name and renamed, so a
// reader never sees half of it), then ends.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("TALVOR_RECORD");
  if (!record) return 1;
  const std::string temp = std::string(record) + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return 1;
  for (int i = 1; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
  // Whether standard input was the importer's: the first byte, or EOF.
  const int c = std::getchar();
  std::fprintf(f, "stdin:%s\n", c == EOF ? "EOF" : "data");
  if (std::fclose(f) != 0) return 1;
  return std::rename(temp.c_str(), record) == 0 ? 0 : 1;
}
