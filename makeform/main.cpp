// makeform: the application form maker on the command line
// (content/form/form_source.h).
//
//   makeform init DIR              the kit's own form as editable sources
//   makeform check DIR             every problem, exit 1 if any
//   makeform build DIR --out OUT   OUT/APPFORM.EXE (DOS), OUT/FORM.BIN
//                                  (appform --form: locally, door, telnet)
//                                  and OUT/web/ (the form's web page)
//   makeform preview DIR           the form in this terminal (appform --form)
//
// init writes every file or none; build replaces OUT as a whole, in one step
// (support/output/output_folder.h).
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "content/form/form_source.h"
#include "support/kit_files.h"
#include "support/output/output_file.h"
#include "support/output/output_folder.h"
#include "support/printable.h"
#include "support/cli.h"

namespace {

namespace fs = std::filesystem;
using form::Bytes;

constexpr const char* kProgram = "makeform";
constexpr const char* kExeFile = "APPFORM.EXE";
constexpr const char* kFormBin = "FORM.BIN";
// The form engine's DOS program that a maker's block is patched into.
constexpr const char* kEngineExe = "FORMENG.EXE";
// A content folder's files are small; anything larger is not one of them.
constexpr uintmax_t kMaxContentFile = 512 * 1024;

int Fault(const std::string& message) {
  support::Report(kProgram, message);
  return support::kExitFault;
}

bool ReadFile(const std::string& path, Bytes* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

bool IsContentName(const std::string& name) {
  for (const char* ending : {".txt", ".ans", ".screen"}) {
    const std::string e = ending;
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      return true;
    }
  }
  return false;
}

// The folder's content files (.txt, .ans, .screen): only plain files of the
// folder itself, never a link, so the content names nothing outside it.
bool ReadFolder(const std::string& dir, form::Files* files, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = dir + " is not a folder";
    return false;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!IsContentName(name) || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    if (entry.file_size(ec) > kMaxContentFile) continue;
    if (!ReadFile(entry.path().string(), &(*files)[name], error)) return false;
  }
  if (ec) {
    *error = "cannot list " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

bool CompileFolder(const std::string& dir, Bytes* block, int* exit_code) {
  form::Files files;
  std::string error;
  if (!ReadFolder(dir, &files, &error)) {
    *exit_code = Fault(error);
    return false;
  }
  form::Problems problems;
  if (!form::Compile(files, block, &problems)) {
    for (const std::string& p : problems) support::ReportLine(p);
    *exit_code =
        Fault(std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") +
              " in " + dir + "; nothing was written");
    return false;
  }
  return true;
}

// The installed DOS program `name`, or the build tree's.
std::string DosProgram(const std::string& name) {
  return support::KitFile("dos/" + name, "dos/" + name);
}

int Init(const std::string& dir) {
  std::error_code ec;
  std::vector<std::pair<std::string, Bytes>> outputs;
  for (const auto& [name, bytes] : form::KitFiles()) outputs.push_back({name, bytes});
  const std::string readme = form::ReadmeText();
  outputs.push_back({"README.txt", Bytes(readme.begin(), readme.end())});
  for (const auto& [name, bytes] : outputs) {
    if (fs::exists(dir + "/" + name, ec)) {
      return Fault(dir + "/" + name + " exists; init writes only into a folder without them");
    }
  }
  fs::create_directories(dir, ec);
  if (ec) return Fault("cannot make the folder " + dir + ": " + ec.message());
  std::vector<std::unique_ptr<support::OutputFile>> files;
  std::string error;
  for (const auto& [name, bytes] : outputs) {
    files.push_back(std::make_unique<support::OutputFile>());
    if (!files.back()->Open(dir + "/" + name, &error) ||
        !files.back()->Write(bytes.data(), bytes.size())) {
      return Fault(error.empty() ? files.back()->Problem() : error);
    }
  }
  for (auto& file : files) {
    if (!file->Commit(&error)) return Fault(error);
  }
  std::printf("makeform: the kit's own form is in %s (see README.txt there)\n",
              support::Printable(dir).c_str());
  return 0;
}

int Check(const std::string& dir) {
  Bytes block;
  int exit_code = 0;
  if (!CompileFolder(dir, &block, &exit_code)) return exit_code;
  std::printf("makeform: %s builds\n", support::Printable(dir).c_str());
  return 0;
}

const std::string kWebFolder = "web/";
// The files of the site's form page that a built form's web/ takes, and its
// compiled form beside them.
const std::vector<std::string>& WebPageFiles() {
  static const std::vector<std::string> files = {"form.html",    "kit.css",      "screen.js",
                                                 "audio.js",     "keys.js",      "appform.js",
                                                 "appform.wasm", "form-page.js", "icon.svg"};
  return files;
}
constexpr const char* kWebFormFile = "form.bin";

std::vector<std::string> BuildFileNames() {
  std::vector<std::string> names = {kExeFile, kFormBin, kWebFolder + "index.html",
                                    kWebFolder + kWebFormFile};
  for (const std::string& name : WebPageFiles()) {
    if (name != "form.html") names.push_back(kWebFolder + name);
  }
  return names;
}

// The site's form page as a page of its own: it runs the compiled form
// beside it (named on its root element), with no service worker and no
// link back to the kit's advert.
bool FormPage(const std::string& site, std::vector<support::FolderFile>* outputs,
              std::string* error) {
  for (const std::string& name : WebPageFiles()) {
    Bytes bytes;
    if (!ReadFile(site + "/" + name, &bytes, error)) return false;
    if (name != "form.html") {
      outputs->push_back({kWebFolder + name, std::move(bytes)});
      continue;
    }
    std::string html(bytes.begin(), bytes.end());
    const auto cut = [&html](const std::string& text) {
      const size_t at = html.find(text);
      if (at == std::string::npos) return false;
      html.erase(at, text.size());
      return true;
    };
    const std::string root = "<html lang=\"en\">";
    const size_t at = html.find(root);
    if (at == std::string::npos ||
        !cut("<link rel=\"manifest\" href=\"manifest.webmanifest\">\n") ||
        !cut("<script src=\"offline.js\"></script>\n") ||
        !cut("  <a class=\"button\" href=\"index.html\">Back to the advert</a>\n")) {
      *error = site + "/form.html: not the form page of this kit's site";
      return false;
    }
    html.replace(at, root.size(),
                 "<html lang=\"en\" data-form=\"" + std::string(kWebFormFile) + "\">");
    outputs->push_back({kWebFolder + "index.html", Bytes(html.begin(), html.end())});
  }
  return true;
}

int Build(const std::string& dir, const std::string& out, const std::string& dos_dir,
          std::string site) {
  Bytes block;
  int exit_code = 0;
  if (!CompileFolder(dir, &block, &exit_code)) return exit_code;
  // The kit's own form is the kit's own program, byte for byte; any other
  // content goes into the form engine's.
  const bool kit = block == form::KitBlock();
  const std::string name = kit ? kExeFile : kEngineExe;
  const std::string exe_path = dos_dir.empty() ? DosProgram(name) : dos_dir + "/" + name;
  if (exe_path.empty()) return Fault(name + " is not installed next to makeform; give --dos DIR");
  Bytes exe;
  std::string error;
  if (!ReadFile(exe_path, &exe, &error)) return Fault(error);
  if (!kit) {
    Bytes engine = std::move(exe);
    if (!form::PatchProgram(engine, block, &exe, &error)) {
      return Fault(exe_path + ": " + error);
    }
  }
  std::vector<support::FolderFile> outputs = {{kExeFile, exe}, {kFormBin, block}};
  if (site.empty()) {
    site = support::KitFile("web", "web-site/site");
  }
  std::vector<std::string> inputs = {exe_path};
  if (!site.empty()) {
    if (!FormPage(site, &outputs, &error)) return Fault(error);
    outputs.push_back({kWebFolder + kWebFormFile, block});
    for (const std::string& name : WebPageFiles()) inputs.push_back(site + "/" + name);
  }
  const auto waiting = [&out]() {
    support::Report(kProgram, "waiting for another build into " + out + " to end");
  };
  if (!support::WriteFolder(out, BuildFileNames(), outputs, inputs, waiting, &error)) {
    return Fault(error);
  }
  std::printf("makeform: %s/%s, %zu bytes (%s), and %s for appform --form\n",
              support::Printable(out).c_str(), kExeFile, exe.size(),
              kit ? "the kit's own form" : "the form engine with this content", kFormBin);
  if (site.empty()) {
    std::printf("makeform: the web site is not built (./kit web), so there is no %s/web/\n",
                support::Printable(out).c_str());
  } else {
    std::printf("makeform: %s/web/, the form's page from %s with %s\n",
                support::Printable(out).c_str(), support::Printable(site).c_str(), kWebFormFile);
  }
  return 0;
}

// The form in this terminal: the compiled form in a temporary file that is
// removed at once (so that nothing is left, however the run ends), handed
// to the appform beside makeform as its descriptor 3.
int Preview(const std::string& dir) {
  Bytes block;
  int exit_code = 0;
  if (!CompileFolder(dir, &block, &exit_code)) return exit_code;
  const std::string appform = support::FirstExisting({support::ProgramFolder() + "/appform"});
  if (appform.empty()) return Fault("appform is not installed next to makeform");
  char path[] = "/tmp/makeform-preview-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return Fault("cannot make a temporary file in /tmp");
  unlink(path);
  const bool written = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
  if (!written) {
    close(fd);
    return Fault("cannot write a temporary file in /tmp");
  }
  constexpr int kFormFd = 3;
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(fd, kFormFd) < 0) _exit(127);
    execl(appform.c_str(), "appform", "--form", "/dev/fd/3", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fd);
  // Ctrl-C and Ctrl-\ are the form's (it ends by them); makeform waits.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid <= 0) return Fault("cannot start appform");
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : support::kExitFault;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Makes the TRB application form with your own questions, screens and last "
      "page: a form content folder in, APPFORM.EXE and a compiled form for appform "
      "--form out.",
      kProgram);
  support::AddVersionAndFaultCodes(app, kProgram);
  app.require_subcommand(1);
  std::string dir, out, dos_dir, site;
  CLI::App* init = app.add_subcommand("init", "write the kit's own form into DIR, to edit");
  init->add_option("DIR", dir, "the content folder")->required();
  CLI::App* check = app.add_subcommand("check", "list every problem of DIR's form");
  check->add_option("DIR", dir, "the content folder")->required();
  CLI::App* build = app.add_subcommand("build", "write OUT/APPFORM.EXE and OUT/FORM.BIN from DIR");
  build->add_option("DIR", dir, "the content folder")->required();
  build->add_option("--out", out, "the folder for APPFORM.EXE and FORM.BIN (made if missing)")
      ->required();
  build->add_option("--site", site,
                    "the built web site whose form page web/ takes (default: the installed "
                    "one)");
  build->add_option("--dos", dos_dir,
                    "the folder of the kit's APPFORM.EXE and FORMENG.EXE (default: the "
                    "installed ones)");
  CLI::App* preview = app.add_subcommand("preview", "run DIR's form in this terminal");
  preview->add_option("DIR", dir, "the content folder")->required();
  if (const int code = support::ParseCommandLine(app, argc, argv, kProgram); code >= 0) return code;
  if (init->parsed()) return Init(dir);
  if (check->parsed()) return Check(dir);
  if (build->parsed()) return Build(dir, out, dos_dir, site);
  return Preview(dir);
}
