// makeadvert: the advert maker on the command line (maker.h).
//
//   makeadvert init DIR              the built-in content and a README.txt
//   makeadvert check DIR             every problem, exit 1 if any
//   makeadvert build DIR --out OUT   OUT/ADVERT.EXE, OUT/ADVERT.ANS and OUT/web/
//   makeadvert palette DIR --gpl FILE | --act FILE
//                                    the palette for a paint program
//   makeadvert dosbox OUT [DOSBox's arguments]
//                                    OUT/ADVERT.EXE in DOSBox
//   makeadvert preview DIR [advert's options]
//                                    the intro with that content: in a
//                                    window, --headless or --record as advert
//
// A command writes all its files whole or none of them. init writes each
// through an output file that replaces its target only once complete, and
// every file is complete before the first one replaces its target; build
// replaces OUT as a whole, in one step (support/output/output_folder.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/host/command_line.h"
#include "advert/host/end_screen_ansi.h"
#include "advert/host/launch.h"
#include "platform/sdl/runtime.h"
#include "support/output/output_file.h"
#include "support/output/output_folder.h"
#include "tools/cli.h"
#include "content/maker.h"
#include "content/source_text.h"
#include "content/web_page.h"
#include "support/printable.h"

namespace {

namespace fs = std::filesystem;
using maker::Bytes;

int Fault(const std::string& message) {
  support::Report("makeadvert", message);
  return tools::kExitFault;
}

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
    const std::string target = sourcetext::Excerpt(fs::read_symlink(path, ec).string());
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

// The content files the folder holds; every file refused goes to `problems`.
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

// Checks and builds a folder's block; prints every problem.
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

// Files to write, all or none.
struct Output {
  std::string path;
  Bytes bytes;
};

// Makes the folders, writes every file into its output and replaces the
// targets only once all are complete. Folders it made are removed again
// when nothing could be written. No output replaces one of `inputs`.
bool WriteAll(const std::vector<Output>& outputs, std::string* error,
              const std::vector<std::string>& inputs = {}) {
  std::vector<fs::path> made;
  std::error_code ec;
  auto undo = [&]() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
  };
  for (const Output& o : outputs) {
    std::vector<fs::path> missing;
    for (fs::path p = fs::path(o.path).parent_path(); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
      missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (!fs::create_directory(*it, ec)) {
        *error = "cannot make the folder " + it->string() + ": " + ec.message();
        undo();
        return false;
      }
      made.push_back(*it);
    }
  }
  std::vector<std::unique_ptr<support::OutputFile>> files;
  for (const Output& o : outputs) {
    files.push_back(std::make_unique<support::OutputFile>());
    support::OutputFile& file = *files.back();
    if (!file.Open(o.path, error, inputs) || !file.Write(o.bytes.data(), o.bytes.size())) {
      if (error->empty()) *error = file.Problem();
      files.clear();
      undo();
      return false;
    }
  }
  for (auto& file : files) {
    if (!file->Commit(error)) return false;
  }
  return true;
}

const std::string kExeFile = "ADVERT.EXE";
const std::string kWebFolder = "web/";
// Every file that may be in OUT, one line each: what build writes, and the
// DOSBox configuration that `makeadvert dosbox` leaves beside ADVERT.EXE.
// OUT holds these and nothing else, and is replaced as a whole
// (support/output/output_folder.h), the configuration going with the earlier set.
std::vector<std::string> BuildFileNames() {
  std::vector<std::string> names = {kExeFile, maker::kAnsiFile, "dosbox-advert.conf"};
  for (const std::string& name : maker::WebPageFiles()) names.push_back(kWebFolder + name);
  names.push_back(kWebFolder + maker::kWebContentFile);
  return names;
}

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

// The first of `candidates` that exists, or "".
std::string FirstExisting(const std::vector<std::string>& candidates) {
  std::error_code ec;
  for (const std::string& c : candidates) {
    if (!c.empty() && fs::exists(c, ec)) return c;
  }
  return "";
}

int Init(const std::string& dir) {
  std::error_code ec;
  std::vector<Output> outputs;
  for (const auto& [name, bytes] : maker::BuiltInFiles()) {
    // The end screen as ANSI art, for an ANSI editor: its characters and
    // colours stay together (end.screen keeps them in two layers).
    if (name == "end.screen") {
      const auto* builtin = reinterpret_cast<const uint8_t*>(&IntroAssets);
      outputs.push_back(
          {dir + "/end.ans", maker::EndScreenAnsi(Bytes(builtin, builtin + maker::kBlockSize))});
      continue;
    }
    outputs.push_back({dir + "/" + name, bytes});
  }
  const std::string readme = maker::ReadmeText();
  outputs.push_back({dir + "/README.txt", Bytes(readme.begin(), readme.end())});
  std::vector<std::string> taken = {dir + "/README.txt"};
  for (const std::string& name : maker::ContentFileNames()) taken.push_back(dir + "/" + name);
  for (const std::string& path : taken) {
    if (fs::exists(path, ec)) {
      return Fault(path + " exists; init writes only into a folder without content files");
    }
  }
  std::string error;
  if (!WriteAll(outputs, &error)) return Fault(error);
  std::printf("makeadvert: the built-in content is in %s (see README.txt there)\n",
              support::Printable(dir).c_str());
  return 0;
}

int Check(const std::string& dir) {
  Bytes block;
  int exit_code = 0;
  if (!BuildFolder(dir, &block, &exit_code)) return exit_code;
  std::printf("makeadvert: %s builds\n", support::Printable(dir).c_str());
  return 0;
}

int Build(const std::string& dir, const std::string& out, std::string exe_path, std::string site) {
  Bytes block;
  int exit_code = 0;
  if (!BuildFolder(dir, &block, &exit_code)) return exit_code;
  const std::string bin = ProgramFolder();
  if (exe_path.empty()) {
    exe_path =
        FirstExisting({bin + "/../" KIT_SHARE_DIR "/dos/ADVERT.EXE", bin + "/../dos/ADVERT.EXE"});
    if (exe_path.empty())
      return Fault("ADVERT.EXE is not installed next to makeadvert; give --exe");
  }
  Bytes template_exe, exe;
  std::string error;
  if (!ReadFile(exe_path, &template_exe, &error)) return Fault(error);
  if (!maker::PatchExe(template_exe, block, &exe, &error)) return Fault(exe_path + ": " + error);

  std::vector<support::FolderFile> outputs = {{kExeFile, exe},
                                              {maker::kAnsiFile, maker::EndScreenAnsi(block)}};
  if (site.empty()) {
    site = FirstExisting({bin + "/../" KIT_SHARE_DIR "/web", bin + "/../web-site/site"});
  }
  bool web = !site.empty();
  if (web) {
    maker::Files site_files, page;
    for (const std::string& name : maker::WebPageFiles()) {
      if (!ReadFile(site + "/" + name, &site_files[name], &error)) return Fault(error);
    }
    if (!maker::BuildWebPage(site_files, block, &page, &error)) return Fault(site + ": " + error);
    for (auto& [name, bytes] : page) outputs.push_back({kWebFolder + name, std::move(bytes)});
  }
  std::vector<std::string> inputs = {exe_path};
  for (const std::string& name : maker::ContentFileNames()) inputs.push_back(dir + "/" + name);
  if (web) {
    for (const std::string& name : maker::WebPageFiles()) inputs.push_back(site + "/" + name);
  }
  const auto waiting = [&out]() {
    support::Report("makeadvert", "waiting for another build into " + out + " to end");
  };
  if (!support::WriteFolder(out, BuildFileNames(), outputs, inputs, waiting, &error)) {
    return Fault(error);
  }
  std::printf("makeadvert: %s/ADVERT.EXE, %zu bytes, and the end screen as ANSI art, ADVERT.ANS\n",
              support::Printable(out).c_str(), exe.size());
  if (web) {
    std::printf("makeadvert: %s/web/, the intro's page from %s with %s\n",
                support::Printable(out).c_str(), support::Printable(site).c_str(),
                maker::kWebContentFile);
  } else {
    std::printf("makeadvert: the web site is not built (./kit web), so there is no %s/web/\n",
                support::Printable(out).c_str());
  }
  return 0;
}

int Palette(const std::string& dir, const std::string& gpl, const std::string& act) {
  if (gpl.empty() == act.empty()) return Fault("palette: give one of --gpl FILE and --act FILE");
  maker::Content content;
  std::string error;
  maker::Problems problems;
  if (!ReadFolder(dir, &content, &problems, &error)) return Fault(error);
  Bytes bytes;
  // A refused content file is a problem as much as a faulty one.
  const bool made = problems.empty() && maker::PaletteFile(content,
                                                           gpl.empty() ? maker::PaletteFormat::kAct
                                                                       : maker::PaletteFormat::kGpl,
                                                           &bytes, &problems);
  if (!made) {
    for (const std::string& p : problems) support::ReportLine(p);
    return Fault(std::to_string(problems.size()) +
                 (problems.size() == 1 ? " problem" : " problems") + " in " + dir +
                 "; nothing was written");
  }
  const std::string path = gpl.empty() ? act : gpl;
  std::vector<std::string> inputs;
  for (const std::string& name : maker::ContentFileNames()) inputs.push_back(dir + "/" + name);
  if (!WriteAll({{path, bytes}}, &error, inputs)) return Fault(error);
  std::printf("makeadvert: %s, the palette of %s\n", support::Printable(path).c_str(),
              support::Printable(dir).c_str());
  return 0;
}

// The first folder of PATH that holds `program`, or "".
std::string InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string file =
        (end > start ? folders.substr(start, end - start) : ".") + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return "";
}

// OUT/ADVERT.EXE in DOSBox with the configuration of the kit's own DOS
// programs (dosbox.sh: an OPL2, the CPU speed of one frame per retrace, 4:3);
// `args` go to DOSBox.
int Dosbox(const std::string& out, const std::vector<std::string>& args) {
  std::error_code ec;
  if (!fs::is_regular_file(out + "/ADVERT.EXE", ec)) {
    return Fault("no ADVERT.EXE in " + out + "; makeadvert build DIR --out " + out + " makes it");
  }
  const std::string bin = ProgramFolder();
  const std::string script =
      FirstExisting({bin + "/../" KIT_SHARE_DIR "/dos/dosbox.sh", bin + "/../dos/dosbox.sh"});
  if (script.empty()) return Fault("dosbox.sh is not installed next to makeadvert");
  if (InPath("dosbox").empty()) return Fault("DOSBox is not installed (Debian package dosbox)");
  std::vector<std::string> command = {"bash", script, out, "ADVERT"};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  execvp("bash", argv.data());
  return Fault(std::string("cannot run bash: ") + std::strerror(errno));
}

int Preview(const std::string& dir, std::vector<std::string> args) {
  Bytes block;
  int exit_code = 0;
  if (!BuildFolder(dir, &block, &exit_code)) return exit_code;
  // The intro reads its content from the block; advert's own runtimes run it.
  std::memcpy(&IntroAssets, block.data(), block.size());
  args.insert(args.begin(), "makeadvert preview");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CommandLine line;
  const int parsed = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &line,
                                      sdl::kWindowKeysHelp, "makeadvert preview");
  if (parsed >= 0) return parsed;
  // No output of the run may replace a content file.
  for (const std::string& name : maker::ContentFileNames()) {
    line.headless.inputs.push_back(dir + "/" + name);
  }
  line.record.inputs = line.headless.inputs;
  if (line.runtime == Runtime::kAnsi) {
    return WriteEndScreenAnsi(line.ansi, "makeadvert", line.headless.inputs);
  }
  static const std::string title = "makeadvert preview — " + dir;
  return LaunchIntro(line,
                     {title.c_str(), "To capture the intro to files instead, add --record DIR"});
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Makes the TRB advert with your own content: a content folder in, ADVERT.EXE "
      "and the intro's web page out.",
      "makeadvert"};
  tools::AddVersion(app, "makeadvert");
  app.require_subcommand(1);
  std::string dir, out, exe, site;
  CLI::App* init = app.add_subcommand("init", "write the built-in content and a README.txt to DIR");
  init->add_option("DIR", dir, "the new content folder (made if missing)")->required();
  CLI::App* check = app.add_subcommand("check", "list every problem of the content in DIR");
  check->add_option("DIR", dir, "the content folder")->required();
  CLI::App* build = app.add_subcommand("build", "write OUT/ADVERT.EXE and OUT/web/ from DIR");
  build->add_option("DIR", dir, "the content folder")->required();
  build->add_option("--out", out, "the folder for ADVERT.EXE and web/ (made if missing)")
      ->required();
  build->add_option("--exe", exe, "the ADVERT.EXE to fill (default: the installed one)")
      ->check(CLI::ExistingFile);
  build->add_option("--site", site, "the built web site (default: the installed one)")
      ->check(CLI::ExistingDirectory);
  std::string gpl, act;
  CLI::App* palette = app.add_subcommand(
      "palette", "write the palette of DIR for a paint program, each entry named by its role");
  palette->add_option("DIR", dir, "the content folder")->required();
  palette->add_option("--gpl", gpl, "a GIMP palette file (.gpl)");
  palette->add_option("--act", act, "a Photoshop colour table (.act)");
  CLI::App* preview =
      app.add_subcommand("preview",
                         "run the intro with the content in DIR: in a window, or with advert's "
                         "--headless or --record options");
  preview->add_option("DIR", dir, "the content folder")->required();
  preview->allow_extras();
  preview->prefix_command();
  CLI::App* dosbox =
      app.add_subcommand("dosbox",
                         "run OUT/ADVERT.EXE in DOSBox, as ./kit dos runs the kit's own; further "
                         "arguments go to DOSBox");
  dosbox->add_option("OUT", out, "the folder that build wrote")->required();
  dosbox->allow_extras();
  dosbox->prefix_command();
  if (const int exit_code = support::ParseCommandLine(app, argc, argv, "makeadvert");
      exit_code >= 0) {
    return exit_code;
  }
  if (init->parsed()) return Init(dir);
  if (check->parsed()) return Check(dir);
  if (build->parsed()) return Build(dir, out, exe, site);
  if (palette->parsed()) return Palette(dir, gpl, act);
  if (dosbox->parsed()) return Dosbox(out, dosbox->remaining());
  return Preview(dir, preview->remaining());
}
