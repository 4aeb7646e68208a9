// Writes the application file that thirteen answers give (code page 437
// bytes as given) to standard output: the reference the form's tests
// compare with, for the end-to-end scripts.
//
// usage: application_file_reference ANSWER1 ... ANSWER13
#include <cstdio>
#include <string>
#include <vector>

#include "tests/application_file_expected.h"

int main(int argc, char** argv) {
  if (argc != 14) {
    std::fprintf(stderr, "usage: application_file_reference ANSWER1 ... ANSWER13\n");
    return 2;
  }
  const std::vector<std::string> answers(argv + 1, argv + 14);
  const std::string file = ExpectedApplicationFile(answers);
  return std::fwrite(file.data(), 1, file.size(), stdout) == file.size() ? 0 : 1;
}
