// The pieces of the form's service for a board's callers: telnet on the
// server's side, the boards' drop files, the spool folder's names, and the
// screen in code page 437 and 16 colours.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "appform/callers/charset_probe.h"
#include "appform/callers/spool.h"
#include "platform/pc/devices.h"
#include "appform/callers/drop_file.h"
#include "platform/term/render.h"
#include "appform/callers/telnet.h"

namespace {

namespace fs = std::filesystem;
using callers::TelnetServer;

// Builds a byte string from int values, so bytes at 128 and above, such as the telnet IAC 255, can
// be written as numbers. Characters like 'a' can sit in the same list.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// One table row: the bytes the client sends, the data the server must pass on once telnet commands
// are removed, and the bytes it must send back. The name becomes the test name's suffix.
struct TelnetCase {
  const char* name;
  std::string from_client;
  std::string data;
  std::string reply;
};

class TelnetTest : public ::testing::TestWithParam<TelnetCase> {};

// Fed in one piece and byte by byte: the same data and answers.
TEST_P(TelnetTest, TakesCommandsOutOfTheData) {
  // Each case runs twice on a fresh server, whole and then one byte per Feed call. Passing both
  // shows that a command split across calls is held over until its last byte.
  for (bool bytewise : {false, true}) {
    TelnetServer server;
    server.Opening();
    std::string data, reply;
    const std::string& in = GetParam().from_client;
    if (bytewise) {
      // Feed must append to data and reply rather than overwrite them, or the byte-wise totals
      // would hold only the last byte's output.
      for (char c : in) server.Feed(reinterpret_cast<const uint8_t*>(&c), 1, data, reply);
    } else {
      server.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply);
    }
    // The streamed bool labels a failure with the pass it came from.
    EXPECT_EQ(data, GetParam().data) << bytewise;
    EXPECT_EQ(reply, GetParam().reply) << bytewise;
  }
}

// Worked cases. IAC IAC yields one 255. The IAC commands 241, 246 and 249 vanish from the data. An
// unknown DO 99 is refused with WONT 99 (255 252 99), and an unknown WILL 39 with DONT 39 (255 254
// 39). WILL 24 is answered by asking for the terminal type: SB 24 SEND(1) IAC SE. A 10,000-byte
// subnegotiation is dropped, and an IAC NOP inside one does not end it; data resumes after IAC SE.
INSTANTIATE_TEST_SUITE_P(
    Telnet, TelnetTest,
    ::testing::Values(
        TelnetCase{"PlainData", "abc\r\n", "abc\r\n", ""},
        TelnetCase{"IacIacIs255", Bytes({'a', 255, 255, 'b'}), Bytes({'a', 255, 'b'}), ""},
        TelnetCase{"CommandsDropped", Bytes({'a', 255, 241, 255, 246, 255, 249, 'b'}), "ab", ""},
        TelnetCase{"AnsweredOptionsNeedNoReply", Bytes({255, 253, 1, 255, 253, 3, 255, 251, 0}), "",
                   ""},
        TelnetCase{"UnknownOptionsRefused", Bytes({255, 253, 99, 255, 251, 39, 'x'}), "x",
                   Bytes({255, 252, 99, 255, 254, 39})},
        TelnetCase{"TerminalTypeAskedFor", Bytes({255, 251, 24}), "",
                   Bytes({255, 250, 24, 1, 255, 240})},
        TelnetCase{"LongSubnegotiationDropped",
                   Bytes({255, 250, 200}) + std::string(10000, 'x') + Bytes({255, 240, 'k'}), "k",
                   ""},
        TelnetCase{"BrokenSubnegotiationSwallowedToSe",
                   Bytes({255, 250, 31, 255, 241, 'y', 255, 240, 'k'}), "k", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Telnet, WindowSizeAndTerminalType) {
  TelnetServer server;
  server.Opening();
  std::string data, reply;
  // 255 columns (IAC IAC inside the subnegotiation) by 0 rows.
  const std::string naws = Bytes({255, 250, 31, 0, 255, 255, 0, 0, 255, 240});
  server.Feed(reinterpret_cast<const uint8_t*>(naws.data()), naws.size(), data, reply);
  // The escaped 255 in the size counts as a single byte, so the width is 0,255 = 255. A height of
  // 0 is kept as given.
  EXPECT_EQ(server.Columns(), 255);
  EXPECT_EQ(server.Rows(), 0);
  EXPECT_TRUE(server.TakeResize());
  // The size alone does not settle the session; the terminal type below does.
  EXPECT_FALSE(server.Settled());
  const std::string ttype = Bytes({255, 250, 24, 0}) + "xterm-256\x1b[31m" + Bytes({255, 240});
  server.Feed(reinterpret_cast<const uint8_t*>(ttype.data()), ttype.size(), data, reply);
  // The reported type is uppercased, and the escape byte is dropped while the printable bytes
  // after it are kept.
  EXPECT_EQ(server.TerminalType(), "XTERM-256[31M");
  EXPECT_TRUE(server.Settled());
  // Neither subnegotiation adds anything to the data.
  EXPECT_EQ(data, "");
}

// The cursor report that answers the charset probe is taken out of the
// caller's bytes, keys around it kept; anything short of a whole report
// stays as keys.
TEST(CharsetProbe, CursorReportTakenOutOfTheKeys) {
  struct Case {
    std::string input;
    bool found;
    int column;
    std::string left;
  };
  // The column is the number after the semicolon, and left is the input with the report cut out. A
  // missing row, a missing column, or a column of 99999 is not taken as a report, and the input is
  // left untouched.
  const Case cases[] = {
      {"\x1b[12;2R", true, 2, ""},
      {"ab\x1b[1;4Rcd", true, 4, "abcd"},
      {"\x1b[A\x1b[3;2Rx", true, 2, "\x1b[Ax"},  // an arrow key typed first
      {"\x1b[1;2", false, 0, "\x1b[1;2"},        // the rest still on its way
      {"\x1b[;2R", false, 0, "\x1b[;2R"},
      {"\x1b[1;R", false, 0, "\x1b[1;R"},
      {"\x1b[1;99999R", false, 0, "\x1b[1;99999R"},
  };
  for (const Case& c : cases) {
    // TakeCursorReport edits its argument in place, so each case works on a copy.
    std::string input = c.input;
    // When nothing is found, the column must stay at the 0 it starts with.
    int column = 0;
    EXPECT_EQ(callers::TakeCursorReport(input, &column), c.found) << c.input;
    EXPECT_EQ(column, c.column) << c.input;
    EXPECT_EQ(input, c.left) << c.input;
  }
  // One column moved: UTF-8; three (each byte a character): code page 437.
  EXPECT_TRUE(callers::ShowsUtf8(2));
  EXPECT_FALSE(callers::ShowsUtf8(4));
}

// ---- Drop files ---------------------------------------------------------------

class DropFileTest : public ::testing::Test {
 protected:
  // Writes into a per-process folder under gtest's temp folder, creating it on first use and
  // replacing any earlier file of that name. Binary mode keeps the \r\n line ends intact.
  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("drop_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
  }
};

// In this DOOR32.SYS, the 2 on the first line gives telnet and 7 gives the handle. Further down,
// 45 is the minutes left, 1 means ANSI, and 3 is the node.
TEST_F(DropFileTest, Door32SysAndDoorSys) {
  callers::DropFile drop;
  std::string why;
  ASSERT_TRUE(callers::ReadDropFile(
      Write("DOOR32.SYS",
            "2\r\n7\r\n38400\r\nThe Pit\r\n12\r\nZed Jones\r\nZed\r\n100\r\n45\r\n1"
            "\r\n3\r\n"),
      &drop, &why))
      << why;
  EXPECT_EQ(drop.kind, callers::DropFile::Kind::kDoor32);
  EXPECT_EQ(drop.comm, callers::DropFile::Comm::kTelnet);
  EXPECT_EQ(drop.handle, 7);
  EXPECT_EQ(drop.minutes_left, 45);
  EXPECT_EQ(drop.node, 3);
  EXPECT_TRUE(drop.ansi);

  // These are the 19 lines before DOOR.SYS's graphics-mode line; each use appends a 20th.
  std::string lines =
      "COM0:\n0\n8\n2\n0\nY\nY\nY\nY\nZed\nLeeds\n1\n2\nx\n10\n1\n01/01/99\n600\n10\n";
  ASSERT_TRUE(callers::ReadDropFile(Write("door.sys", lines + "NG\n"), &drop, &why)) << why;
  EXPECT_EQ(drop.kind, callers::DropFile::Kind::kDoorSys);
  EXPECT_EQ(drop.node, 2);
  EXPECT_EQ(drop.minutes_left, 10);
  EXPECT_FALSE(drop.ansi);
  EXPECT_FALSE(callers::ReadDropFile(Write("door.sys", lines + "GR junk\n"), &drop, &why));
  EXPECT_EQ(why, "DOOR.SYS line 20 is not a graphics mode (GR, NG, 7E or RIP)");
}

// Only a connected stream socket passes. A datagram socket, a pipe, and the unopened descriptor
// 999 are all refused.
TEST(DropFile, TheSocketMustBeAConnectedStream) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  EXPECT_TRUE(callers::IsStreamSocket(pair[0]));
  int datagram[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, datagram));
  EXPECT_FALSE(callers::IsStreamSocket(datagram[0]));
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  EXPECT_FALSE(callers::IsStreamSocket(pipe_fds[0]));
  EXPECT_FALSE(callers::IsStreamSocket(999));
  for (int fd : {pair[0], pair[1], datagram[0], datagram[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

// ---- The spool ----------------------------------------------------------------

fs::path FreshSpool(const std::string& name) {
  // Removes what an earlier run with the same process id left behind. MakeSpoolFolder returns 0 on
  // success.
  const fs::path dir = fs::path(::testing::TempDir()) / (name + std::to_string(getpid()));
  fs::remove_all(dir);
  EXPECT_EQ(0, callers::MakeSpoolFolder(dir.string()));
  return dir;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(Spool, Names) {
  // Number 1 keeps the name as it is. Any other number goes before the last extension, or at the
  // end when there is none.
  EXPECT_EQ(callers::SpoolName("XX-TRB.APP", 1), "XX-TRB.APP");
  EXPECT_EQ(callers::SpoolName("XX-TRB.APP", 2), "XX-TRB.2.APP");
  EXPECT_EQ(callers::SpoolName("-TRB.APP", 999), "-TRB.999.APP");
  EXPECT_EQ(callers::SpoolName("NOTE", 3), "NOTE.3");
}

// Processes that take the same name at once each get their own, in order,
// and a dead writer's reservation is taken over.
TEST(Spool, SameNameAtOnce) {
  const fs::path dir = FreshSpool("spool_same_");
  // A reservation left by a writer that died, and a file already there.
  fs::create_directory(dir / ".XX-TRB.APP.d");
  // A half-written file inside a .NAME.d folder stands for a reservation whose writer died.
  std::ofstream(dir / ".XX-TRB.APP.d" / "XX-TRB.APP") << "half";
  std::ofstream(dir / "XX-TRB.2.APP") << "earlier";
  constexpr int kWriters = 12;
  for (int i = 0; i < kWriters; ++i) {
    // Each child reserves, writes its work file, then sleeps 20 ms so that the reservations
    // overlap before delivery. Exit code 1 marks a failed reservation and 2 a failed delivery.
    if (fork() == 0) {
      callers::SpoolEntry entry;
      if (entry.Reserve(dir.string(), "XX-TRB.APP") != 0) _exit(1);
      std::ofstream(entry.WorkPath()) << "writer " << i;
      usleep(20000);
      _exit(entry.Deliver() == 0 ? 0 : 2);
    }
  }
  for (int i = 0; i < kWriters; ++i) {
    int status = 0;
    wait(&status);
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
  std::set<std::string> expected = {"XX-TRB.APP"};
  // 12 writers plus the earlier file give 13 names: XX-TRB.APP, taken over from the dead
  // reservation, and .2 through .13. Number 2 is the earlier file, so the writers fill the rest,
  // and no reservation folders may remain.
  for (int n = 2; n <= kWriters + 1; ++n) expected.insert(callers::SpoolName("XX-TRB.APP", n));
  EXPECT_EQ(Names(dir), expected);
  std::set<std::string> contents;
  for (const auto& name : expected) {
    std::ifstream in(dir / name);
    contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // 13 distinct contents mean no writer overwrote another or the earlier file, and the dead
  // writer's "half" was not delivered.
  EXPECT_EQ(contents.size(), static_cast<size_t>(kWriters + 1));
  EXPECT_EQ(contents.count("earlier"), 1u);
}

TEST(Spool, ReleasedLeavesNothing) {
  const fs::path dir = FreshSpool("spool_release_");
  callers::SpoolEntry entry;
  ASSERT_EQ(0, entry.Reserve(dir.string(), "AB-TRB.APP"));
  std::ofstream(entry.WorkPath()) << "complete";
  callers::SpoolEntry second;
  ASSERT_EQ(0, second.Reserve(dir.string(), "AB-TRB.APP"));
  // A second reservation while the first is held gets number 2.
  EXPECT_EQ(second.Number(), 2);
  entry.Release();
  second.Release();
  // Releasing removes both reservations and their work files without delivering anything.
  EXPECT_TRUE(Names(dir).empty());
}

// ---- Code page 437 in 16 colours ---------------------------------------------

TEST(Cp437Screen, BytesColoursAndFadeSteps) {
  pc::Video video;
  pc::Dac dac;
  dac.LoadDefaultTextPalette();
  // Every cell starts as a space in light grey on black (attribute 0x07).
  for (int i = 0; i < 80 * 25; ++i) {
    video.text[i * 2] = ' ';
    video.text[i * 2 + 1] = 0x07;
  }
  video.text[0] = 0xDB;  // full block
  video.text[1] = 0x1F;  // white on blue
  video.text[2] = 0x1B;  // Esc: never sent as a control byte
  video.text[3] = 0x70;
  video.text[(23 * 80 + 79) * 2] = 'C';  // the spared corner of 24 rows
  // The screen is drawn as 24 rows, so row 25 and the last cell of row 24 are never written.
  term::ScreenRenderer renderer(term::ScreenRenderer::Output::kCp437Ansi16, 24, true);
  std::string out;
  renderer.Render(video, dac, out);
  // Attribute 0x1F splits into background 1 (blue, 44) and foreground 15, drawn as bold (1) with
  // white (37).
  EXPECT_NE(out.find("\x1b[0;1;37;44m\xdb"), std::string::npos);
  // The escape byte in that cell is sent as a space with black on light grey (0x70).
  EXPECT_NE(out.find("\x1b[0;30;47m "), std::string::npos);
  EXPECT_EQ(out.find('C'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);

  // A third into a fade-out bright white is nearest to light grey, light
  // grey to dark grey; blue stays blue.
  uint8_t* entries = dac.MutableEntries();
  // Index 3 onwards is scaled to two thirds, leaving the first entry (three bytes) as it was.
  for (int i = 3; i < 768; ++i) entries[i] = static_cast<uint8_t>(entries[i] * 2 / 3);
  out.clear();
  renderer.Render(video, dac, out);
  // Faded bright white now renders as plain light grey (37 without bold), and the blue background
  // stays 44.
  EXPECT_NE(out.find("\x1b[0;37;44m\xdb"), std::string::npos) << out.substr(0, 40);
  // The light-grey background spaces now render as dark grey, which is bold black (1;30).
  EXPECT_NE(out.find("\x1b[0;1;30;40m "), std::string::npos);
}

}  // namespace
