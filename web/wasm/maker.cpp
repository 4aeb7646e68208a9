// The advert maker on a web page: makeadvert's library (makeadvert)
// behind typed calls (embind). The page hands over the content folder's
// files one by one (pictures as their PNG files: the library reads them
// itself, with the command line's limits and messages) and gets back
// objects: problems and notes as arrays of lines, built files as
// Uint8Arrays (copies, so that they outlive the next call).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "content/maker/credits.h"
#include "content/maker/maker.h"
#include "content/maker/web_page.h"

namespace {

using emscripten::val;

maker::Content g_content;
// The built site's files of the intro's page.
maker::Files g_site;

val ToJs(const maker::Bytes& bytes) {
  return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

maker::Bytes FromJs(const val& bytes) {
  return emscripten::convertJSArrayToNumberVector<uint8_t>(bytes);
}

val ToJs(const maker::Problems& lines) {
  val array = val::array();
  for (const std::string& line : lines) array.call<void>("push", line);
  return array;
}

// Forgets every file handed over.
void Clear() {
  g_content = maker::Content{};
}

// A file of the content folder.
void Put(const std::string& name, const val& bytes) {
  g_content.files[name] = FromJs(bytes);
}

// {problems, notes}: every problem of the content (none when it builds) and
// what the check did to the pictures.
val Check() {
  maker::Problems notes;
  val result = val::object();
  result.set("problems", ToJs(maker::Check(g_content, &notes)));
  result.set("notes", ToJs(notes));
  return result;
}

// {problems, notes, block, exe, ansi}: the content block, `template_exe`
// (a Uint8Array, or null for none) carrying it, and its end screen as ANSI
// art; without the files, with the problems (or the reason), when the
// content does not build.
val Build(const val& template_exe) {
  maker::Problems problems, notes;
  maker::Bytes block, exe;
  val result = val::object();
  g_content.today = maker::DateOf(static_cast<int64_t>(std::time(nullptr)));
  const bool built = maker::BuildBlock(g_content, &block, &problems, &notes);
  result.set("notes", ToJs(notes));
  std::string reason;
  if (built && !template_exe.isNull() &&
      !maker::PatchExe(FromJs(template_exe), block, &exe, &reason)) {
    problems.push_back(reason);
  }
  result.set("problems", ToJs(problems));
  if (!problems.empty()) return result;
  result.set("block", ToJs(block));
  result.set("exe", template_exe.isNull() ? val::null() : ToJs(exe));
  result.set("ansi", ToJs(maker::EndScreenAnsi(block, maker::CreditsOf(g_content, block))));
  return result;
}

// {problems, bytes}: the content's palette as a file for paint programs
// (`format` 0: GIMP's .gpl, 1: Photoshop's .act).
val PaletteFile(int format) {
  maker::Problems problems;
  maker::Bytes bytes;
  val result = val::object();
  const bool made = maker::PaletteFile(
      g_content, format ? maker::PaletteFormat::kAct : maker::PaletteFormat::kGpl, &bytes,
      &problems);
  result.set("problems", ToJs(problems));
  if (made) result.set("bytes", ToJs(bytes));
  return result;
}

// A built-in file, or null when there is none of that name.
val BuiltIn(const std::string& name) {
  const maker::Files& files = maker::BuiltInFiles();
  const auto it = files.find(name);
  return it == files.end() ? val::null() : ToJs(it->second);
}

// The names a content folder may hold.
val FileNames() {
  return ToJs(maker::ContentFileNames());
}

// The files of the intro's page that a built advert's web folder holds
// from the site (the content file is the build's own).
val PageFiles() {
  return ToJs(maker::WebPageFiles());
}

// A file of the built site's intro page (one of PageFiles).
void SitePut(const std::string& name, const val& bytes) {
  g_site[name] = FromJs(bytes);
}

// {problem, files}: the built advert's page for the content block `block`
// (Build's), its files as [{name, data}]; the reason, and no files, when the
// site's files are not the kit's.
val WebPage(const val& block) {
  maker::Files page;
  std::string reason;
  val result = val::object();
  const maker::Bytes content_block = FromJs(block);
  if (!maker::BuildWebPage(g_site, content_block, maker::CreditsOf(g_content, content_block), &page,
                           &reason)) {
    result.set("problem", reason);
    return result;
  }
  val files = val::array();
  for (const auto& [name, bytes] : page) {
    val file = val::object();
    file.set("name", name);
    file.set("data", ToJs(bytes));
    files.call<void>("push", file);
  }
  result.set("files", files);
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(maker) {
  emscripten::function("clear", &Clear);
  emscripten::function("put", &Put);
  emscripten::function("check", &Check);
  emscripten::function("build", &Build);
  emscripten::function("paletteFile", &PaletteFile);
  emscripten::function("builtIn", &BuiltIn);
  emscripten::function("fileNames", &FileNames);
  emscripten::function("pageFiles", &PageFiles);
  emscripten::function("sitePut", &SitePut);
  emscripten::function("webPage", &WebPage);
}
