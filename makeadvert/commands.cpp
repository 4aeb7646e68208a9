#include "makeadvert/commands.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/host/command_line.h"
#include "advert/host/end_screen_ansi.h"
#include "advert/host/launch.h"
#include "content/maker/maker.h"
#include "content/maker/web_page.h"
#include "makeadvert/content_folder.h"
#include "makeadvert/write_all.h"
#include "platform/sdl/runtime.h"
#include "support/cli.h"
#include "support/kit_files.h"
#include "support/output/output_folder.h"
#include "support/printable.h"

namespace makeadvert {
namespace {

namespace fs = std::filesystem;
using maker::Bytes;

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

}  // namespace

int Fault(const std::string& message) {
  support::Report("makeadvert", message);
  return support::kExitFault;
}

int Init(const std::string& dir) {
  std::error_code ec;
  std::vector<Output> outputs;
  for (const auto& [name, bytes] : maker::BuiltInFiles()) {
    // The end screen as ANSI art, for an ANSI editor: its characters and
    // colours stay together (end.screen keeps them in two layers).
    if (name == "end.screen") {
      const auto* builtin = reinterpret_cast<const uint8_t*>(&IntroAssets);
      const Bytes block(builtin, builtin + maker::kBlockSize);
      maker::Content none;
      none.today = Today();
      outputs.push_back(
          {dir + "/end.ans", maker::EndScreenAnsi(block, maker::CreditsOf(none, block))});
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
  maker::Content content;
  if (!BuildFolder(dir, &block, &exit_code, &content)) return exit_code;
  const maker::Credits credits = maker::CreditsOf(content, block);
  if (exe_path.empty()) {
    exe_path = support::KitFile("dos/ADVERT.EXE", "dos/ADVERT.EXE");
    if (exe_path.empty())
      return Fault("ADVERT.EXE is not installed next to makeadvert; give --exe");
  }
  Bytes template_exe, exe;
  std::string error;
  if (!ReadFile(exe_path, &template_exe, &error)) return Fault(error);
  if (!maker::PatchExe(template_exe, block, &exe, &error)) return Fault(exe_path + ": " + error);

  std::vector<support::FolderFile> outputs = {
      {kExeFile, exe}, {maker::kAnsiFile, maker::EndScreenAnsi(block, credits)}};
  if (site.empty()) {
    site = support::KitFile("web", "web-site/site");
  }
  bool web = !site.empty();
  if (web) {
    maker::Files site_files, page;
    for (const std::string& name : maker::WebPageFiles()) {
      if (!ReadFile(site + "/" + name, &site_files[name], &error)) return Fault(error);
    }
    if (!maker::BuildWebPage(site_files, block, credits, &page, &error))
      return Fault(site + ": " + error);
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

}  // namespace makeadvert
