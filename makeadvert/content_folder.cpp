#include "makeadvert/content_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "content/sources/source_text.h"
#include "makeadvert/commands.h"
#include "support/printable.h"

namespace makeadvert {
namespace {

namespace fs = std::filesystem;
using maker::Bytes;

// The most a content file may hold: a module the block's room, any other
// file 16 MiB (far beyond any picture or text the intro can show).
size_t ReadLimit(const std::string& name) {
  return name == "song.rad" ? kModuleCapacity : size_t{16} << 20;
}

// Reads the content file `name` of `dir` into *bytes. Only a plain file in
// the folder (or a link to one inside the folder) is content: a folder, a
// named pipe, a device or a link that leads elsewhere or nowhere is refused
// with the reason, and no more than the file's limit and one byte is read.
// False with `problem` ("NAME: reason") when the file is refused; *present
// is false when there is no such file (the built-in one is used).
bool ReadContentFile(const fs::path& dir, const std::string& name, Bytes* bytes, bool* present,
                     std::string* problem) {
  const fs::path path = dir / name;
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  *present = fs::exists(link);
  if (!*present) return true;
  fs::path real = path;
  if (fs::is_symlink(link)) {
    const std::string target = sources::Excerpt(fs::read_symlink(path, ec).string());
    real = fs::canonical(path, ec);
    if (ec) {
      *problem = name + ": a link to " + target + ", which does not exist";
      return false;
    }
    const fs::path folder = fs::canonical(dir, ec);
    const fs::path inside = real.lexically_relative(folder);
    if (ec || inside.empty() || *inside.begin() == "..") {
      *problem = name + ": a link to " + target +
                 ", outside the content folder; put the file itself in the folder";
      return false;
    }
  }
  // Never blocks on a named pipe; the type is checked on what was opened.
  const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *problem = name + ": cannot read it: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  const char* kind = nullptr;
  if (::fstat(fd, &st) != 0) {
    kind = "cannot be read";
  } else if (S_ISDIR(st.st_mode)) {
    kind = "a folder";
  } else if (S_ISFIFO(st.st_mode)) {
    kind = "a named pipe";
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    kind = "a device";
  } else if (S_ISSOCK(st.st_mode)) {
    kind = "a socket";
  } else if (!S_ISREG(st.st_mode)) {
    kind = "not a file";
  }
  if (kind) {
    ::close(fd);
    *problem = name + ": " + kind + ", not a plain file; a content file is a plain file";
    return false;
  }
  const size_t limit = ReadLimit(name);
  bytes->assign(std::min<size_t>(static_cast<size_t>(st.st_size), limit) + 1, 0);
  size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *problem = name + ": cannot read it: " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes->resize(got);
  if (got > limit) {
    const std::string size = S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) > limit
                                 ? std::to_string(st.st_size)
                                 : "more than " + std::to_string(limit);
    *problem =
        name == "song.rad"
            ? name + ": " + size + " bytes; the intro holds a module of at most " +
                  std::to_string(limit) + " bytes"
            : name + ": " + size + " bytes; a content file holds at most " + std::to_string(limit);
    return false;
  }
  return true;
}

}  // namespace

bool ReadFile(const std::string& path, Bytes* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool ReadFolder(const std::string& dir, maker::Content* content, maker::Problems* problems,
                std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = dir + " is not a folder";
    return false;
  }
  for (const std::string& name : maker::ContentFileNames()) {
    Bytes bytes;
    bool present = false;
    std::string problem;
    if (!ReadContentFile(dir, name, &bytes, &present, &problem)) {
      problems->push_back(problem);
    } else if (present) {
      content->files[name] = std::move(bytes);
    }
  }
  return true;
}

bool BuildFolder(const std::string& dir, Bytes* block, int* exit_code) {
  maker::Content content;
  std::string error;
  maker::Problems problems;
  if (!ReadFolder(dir, &content, &problems, &error)) {
    *exit_code = Fault(error);
    return false;
  }
  const bool refused = !problems.empty();
  maker::Problems found, notes;
  const bool built = maker::BuildBlock(content, block, &found, &notes);
  // What the maker did to the pictures: worth knowing, not a fault.
  for (const std::string& note : notes) std::printf("%s\n", support::Printable(note).c_str());
  if (!built || refused) {
    problems.insert(problems.end(), found.begin(), found.end());
    // In the order of the content's files, as the maker lists them (and the
    // page, which refuses no file on reading): a refused file among the
    // others.
    const std::vector<std::string>& names = maker::ContentFileNames();
    const auto rank = [&names](const std::string& problem) {
      const std::string file = problem.substr(0, problem.find(':'));
      return std::find(names.begin(), names.end(), file) - names.begin();
    };
    std::stable_sort(
        problems.begin(), problems.end(),
        [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    for (const std::string& p : problems) support::ReportLine(p);
    *exit_code =
        Fault(std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") +
              " in " + dir + "; nothing was written");
    return false;
  }
  return true;
}

}  // namespace makeadvert
