// Runs a fuzz target once on each file named on the command line, or on every file of a
// folder: the driver of the replay programs of a build without libFuzzer. Exit status 0 when
// every input ran; a property failure aborts as it does under the fuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool runFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the input's size, so that reading past it is an AddressSanitizer finding.
  std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(input.data(), input.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (::stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      ok = false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      ok = runFile(argv[i]) && ok;
      ++runs;
      continue;
    }
    DIR* dir = ::opendir(argv[i]);
    if (dir == nullptr) {
      ok = false;
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const auto& name : names) {
      ok = runFile(std::string(argv[i]) + "/" + name) && ok;
      ++runs;
    }
  }
  std::printf("%d inputs replayed\n", runs);
  return ok && runs > 0 ? 0 : 1;
}
