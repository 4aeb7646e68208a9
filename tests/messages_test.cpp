// One-line messages across the programs and tools: names from outside shown
// with their control bytes escaped, empty option values refused, and the
// few refusals that used to slip through (a capture shorter than a frame, a
// large file's size, the sound library's own complaints).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/printable.h"
#include "tests/support/scratch.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One line ended by a line end, with no other control byte in it.
bool OneCleanLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

TEST(Printable, ControlBytesAreEscaped) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain/name.rad", "plain/name.rad"},
      {"\x1b]2;PWNED\a\x1b[5;1H", "\\x1b]2;PWNED\\x07\\x1b[5;1H"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"caf\xC3\xA9 \xE2\x96\x91", "caf\xC3\xA9 \xE2\x96\x91"},  // letters and glyphs stay
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\u009b31m"},                           // CSI as one character
      {"bad \xFF\xC3 end", "bad \\xff\\xc3 end"},  // not UTF-8
      // Invisible format characters and separators, which reorder or break
      // the line around them; visible neighbours stay.
      {"evil\u202Etxt.exe", "evil\\u202etxt.exe"},
      {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"zero\u200Bwidth\u200D\u200F\u200E", "zero\\u200bwidth\\u200d\\u200f\\u200e"},
      {"\u202A\u202B\u202C\u202D", "\\u202a\\u202b\\u202c\\u202d"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"\uFEFFbom \u061C\u00AD\u2060", "\\ufeffbom \\u061c\\u00ad\\u2060"},
      {"tag \U000E0041", "tag \\U000e0041"},
      {"\u2027\u2030 \u200A", "\u2027\u2030 \u200A"},  // their neighbours are shown
  };
  for (const auto& c : cases) EXPECT_EQ(support::Printable(c.text), c.shown) << c.shown;
}

const std::string kName = "no\x1b[31mRED\x1b[0m\n2nd";
const std::string kShown = "no\\x1b[31mRED\\x1b[0m\\n2nd";

TEST(Messages, NamesFromOutsideStayOnOneLine) {
  const struct {
    std::vector<std::string> args;  // "N" stands for the name, "D/" for a scratch folder
    int code;
  } cases[] = {
      {{RADPLAY, "D/N.rad"}, 1},
      {{RADPLAY, "--ticks", "10", "--wav", "D/N/x.wav"}, 1},
      {{ADVERT, "--headless", "--frames", "3", "--end-screen", "D/N/end.bin"}, 1},
      {{ADVERT, "--headless", "--frames", "3", "--snap", "1", "--out", "D/N/x/y"}, 1},
      {{RADSONG, "D/N.txt", "D/x.rad", "D/x.cpp"}, 2},
      {{FONTGEN, "D/N.psf.gz", "D/N.psf.gz", "D/x.h"}, 2},
      {{TEXTSCREEN, "--cpp", "D/x.cpp", "D/N.screen"}, 1},
      {{MAKEADVERT, "check", "D/N"}, 1},
  };
  for (const auto& c : cases) {
    scratch::Folder folder("names");
    scratch::Folder logs("names-logs");
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (const size_t at = a.find('N'); at != std::string::npos && a.rfind("D/", 0) == 0) {
        a.replace(at, 1, kName);
      }
      args.push_back(scratch::InFolder(a, folder));
    }
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const scratch::Outcome run = scratch::Run(args, logs);
    EXPECT_EQ(run.code, c.code);
    EXPECT_TRUE(OneCleanLine(run.err)) << run.err;
    EXPECT_TRUE(Contains(run.err, kShown)) << run.err;
  }
}

TEST(Messages, EmptyValuesAreUsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{RADPLAY, "--ticks", "10", "--log", ""}, "radplay: --log: an empty value"},
      {{RADPLAY, "--ticks", "10", "--wav", ""}, "radplay: --wav: an empty value"},
      {{RADPLAY, ""}, "radplay: module: an empty value"},
      {{ADVERT, "--headless", "--frames", "3", "--end-screen", ""},
       "advert: --end-screen: an empty value"},
      {{ADVERT, "--headless", "--frames", "3", "--snap", "1", "--out", ""},
       "advert: --out: an empty value"},
      {{ADVERT, "--record", ""}, "advert: --record: an empty value"},
      {{TEXTSCREEN, "--cpp", "D/x.cpp", "--include", "", "D/x.screen"},
       "textscreen: --include: an empty value"},
      // A command's own options too: an empty --out would name the root.
      {{MAKEADVERT, "build", "D", "--out", ""}, "makeadvert: --out: an empty value"},
      {{MAKEADVERT, "init", ""}, "makeadvert: DIR: an empty value"},
  };
  for (const auto& c : cases) {
    scratch::Folder folder("empty");
    scratch::Folder logs("empty-logs");
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(scratch::InFolder(a, folder));
    scratch::MakeFile(folder / "x.screen", "");
    SCOPED_TRACE(c.err);
    const scratch::Outcome run = scratch::Run(args, logs);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(OneCleanLine(run.err)) << run.err;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"x.screen"});
  }
}

// A capture ends at its length; one shorter than the first frame would
// hold no frame at all.
TEST(Messages, CaptureShorterThanAFrameIsAUsageError) {
  for (const char* seconds : {"0.0004", "1e-9", "0.014"}) {
    scratch::Folder folder("short");
    scratch::Folder logs("short-logs");
    SCOPED_TRACE(seconds);
    const scratch::Outcome run =
        scratch::Run({ADVERT, "--record", folder / "cap", "--seconds", seconds}, logs);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, std::string("advert: --seconds: ") + seconds +
                           " s is shorter than one frame (1/70.086 s) (see advert --help)\n");
    EXPECT_TRUE(folder.Names().empty());
  }
}

TEST(Messages, LargeFileIsReportedWithItsSize) {
  scratch::Folder folder("large");
  scratch::Folder logs("large-logs");
  std::string module = "RAD by REALiTY!!\x10";
  module.resize(1 << 20, '\0');
  scratch::MakeFile(folder / "large.rad", module);
  const scratch::Outcome run = scratch::Run({RADPLAY, folder / "large.rad"}, logs);
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.err, "radplay: " + folder / "large.rad" +
                         ": not a playable RAD 1.0 module: 1048576 bytes; a RAD 1.0 module is "
                         "at most 65536 bytes\n");
}

// No sound device: ALSA is asked for a device it does not have. (What the
// sound library keeps allocated after a failed open is its own, not
// radplay's: the sanitizer build does not count it as a leak here.)
TEST(Messages, NoSoundDeviceIsOneLine) {
  scratch::Folder logs("nosound-logs");
  const scratch::Outcome run =
      scratch::Run({"/usr/bin/env", "SDL_AUDIODRIVER=alsa", "AUDIODEV=kit-no-such-device",
                    "ASAN_OPTIONS=detect_leaks=0", RADPLAY},
                   logs);
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(OneCleanLine(run.err)) << run.err;
  EXPECT_EQ(run.err.rfind("radplay: no sound device (", 0), 0u) << run.err;
}

}  // namespace
