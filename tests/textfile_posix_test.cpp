// The POSIX text file service: what a replaced file keeps, and what a run
// that is killed leaves behind, with the unnamed temporary file and with the
// named one that file systems without O_TMPFILE get.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/pc/textfile_posix.h"
#include "platform/textfile.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

uint16_t Create(const std::string& name) {
  return TextFileCreate(reinterpret_cast<const uint8_t*>(name.data()),
                        static_cast<uint8_t>(name.size()));
}

uint16_t WriteLine(const std::string& text) {
  TextFileWrite(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
  return TextFileLineEnd();
}

void Put(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

enum class Temporary { kUnnamed, kNamed };

class TextFileTest : public ::testing::TestWithParam<Temporary> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/textfile_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    pc::TextFileSetDirectory(dir_.string());
    UseTemporary(GetParam());
  }
  void TearDown() override {
    pc::TextFileAbandon();
    pc::TextFileSetFaults({});
    pc::TextFileSetDirectory("");
    fs::remove_all(dir_);
  }
  static void UseTemporary(Temporary temporary) {
    pc::TextFileFaults faults;
    faults.named_temporary = temporary == Temporary::kNamed;
    pc::TextFileSetFaults(faults);
  }
  // Every file in the folder, hidden ones included, with its content.
  Files Folder() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
  // Runs `body` in a child process and returns how it ended.
  template <typename Body>
  static int InChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
      body();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  fs::path dir_;
};

// The earlier file's permission bits carry over, its privilege bits never:
// a set-user-ID bit would let whatever was written now run as the file's
// owner.
TEST_P(TextFileTest, ReplacedFileKeepsPermissionsButNoPrivilegeBits) {
  struct ModeCase {
    mode_t earlier;
    mode_t replaced;
  };
  for (ModeCase c : {ModeCase{06755, 0755}, ModeCase{04711, 0711}, ModeCase{02664, 0664},
                     ModeCase{01777, 0777}, ModeCase{07600, 0600}, ModeCase{0640, 0640}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.earlier);
    Put(dir_ / "AB-TRB.APP", "earlier\r\n");
    ASSERT_EQ(0, chmod((dir_ / "AB-TRB.APP").c_str(), c.earlier));
    ASSERT_EQ(0, Create("AB-TRB.APP"));
    ASSERT_EQ(0, WriteLine("new"));
    ASSERT_EQ(0, TextFileClose());
    struct stat st;
    ASSERT_EQ(0, stat((dir_ / "AB-TRB.APP").c_str(), &st));
    EXPECT_EQ(c.replaced, st.st_mode & 07777);
    EXPECT_EQ((Files{{"AB-TRB.APP", "new\r\n"}}), Folder());
  }
  // A new file gets ordinary permissions: read and write as the umask allows.
  fs::remove(dir_ / "AB-TRB.APP");
  mode_t mask = umask(027);
  ASSERT_EQ(0, Create("AB-TRB.APP"));
  ASSERT_EQ(0, TextFileClose());
  umask(mask);
  struct stat st;
  ASSERT_EQ(0, stat((dir_ / "AB-TRB.APP").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// The file takes its name only at a successful close; a failure leaves the
// earlier file and, once the run ends, nothing else.
TEST_P(TextFileTest, AppearsOnlyWhenClosedAndFailuresLeaveTheEarlierFile) {
  Put(dir_ / "AB-TRB.APP", "earlier\r\n");
  ASSERT_EQ(0, Create("AB-TRB.APP"));
  ASSERT_EQ(0, WriteLine("new"));
  EXPECT_EQ("earlier\r\n", Folder()["AB-TRB.APP"]);
  EXPECT_EQ(GetParam() == Temporary::kNamed ? 2u : 1u, Folder().size());
  ASSERT_EQ(0, TextFileClose());
  EXPECT_EQ((Files{{"AB-TRB.APP", "new\r\n"}}), Folder());

  // A new name is linked straight into place.
  ASSERT_EQ(0, Create("CD-TRB.APP"));
  ASSERT_EQ(0, WriteLine("cd"));
  ASSERT_EQ(0, TextFileClose());
  EXPECT_EQ((Files{{"AB-TRB.APP", "new\r\n"}, {"CD-TRB.APP", "cd\r\n"}}), Folder());

  pc::TextFileFaults faults;
  faults.named_temporary = GetParam() == Temporary::kNamed;
  faults.disk_space = 300;
  pc::TextFileSetFaults(faults);
  ASSERT_EQ(0, Create("AB-TRB.APP"));
  uint16_t result = 0;
  for (int line = 0; line < 100 && result == 0; ++line) result = WriteLine(std::string(60, 'x'));
  if (result == 0) result = TextFileClose();
  EXPECT_EQ(kShortWriteError, result);
  pc::TextFileAbandon();  // as the run-time error report does
  EXPECT_EQ((Files{{"AB-TRB.APP", "new\r\n"}, {"CD-TRB.APP", "cd\r\n"}}), Folder());
}

// A run killed while the file is open (SIGKILL, which no handler sees):
// the unnamed temporary file dies with it; a named one stays, and the next
// creation of that name removes it.
TEST_P(TextFileTest, KilledRunLeavesNoTemporaryFileForLong) {
  Put(dir_ / "AB-TRB.APP", "earlier\r\n");
  int status = InChild([] {
    if (Create("AB-TRB.APP") != 0 || WriteLine("half") != 0) _exit(1);
    kill(getpid(), SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  Files left = Folder();
  EXPECT_EQ("earlier\r\n", left["AB-TRB.APP"]);
  EXPECT_EQ(GetParam() == Temporary::kNamed ? 2u : 1u, left.size());

  ASSERT_EQ(0, Create("AB-TRB.APP"));
  ASSERT_EQ(0, WriteLine("new"));
  ASSERT_EQ(0, TextFileClose());
  EXPECT_EQ((Files{{"AB-TRB.APP", "new\r\n"}}), Folder());
}

// Only dead runs' temporary files of the same name are removed: another
// run's that is still writing, and files of other names, stay.
TEST_P(TextFileTest, CleanupSparesLiveRunsAndOtherNames) {
  const Files others = {{".AB-TRB.APP.abc", "short suffix"},
                        {".AB-TRB.APP.abcdef7", "long suffix"},
                        {".AB-TRB.APP.ab-def", "not a letter"},
                        {".XY-TRB.APP.abcdef", "another name"},
                        {"AB-TRB.APP.abcdef", "not hidden"}};
  for (const auto& [name, content] : others) Put(dir_ / name, content);

  // A named temporary file of a run that goes on writing after this one.
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(0, pipe(to_child));
  ASSERT_EQ(0, pipe(to_parent));
  pid_t pid = fork();
  if (pid == 0) {
    pc::TextFileFaults faults;
    faults.named_temporary = true;
    pc::TextFileSetFaults(faults);
    char go = 0;
    if (Create("AB-TRB.APP") != 0 || WriteLine("live") != 0) _exit(1);
    if (write(to_parent[1], "r", 1) != 1 || read(to_child[0], &go, 1) != 1) _exit(2);
    _exit(TextFileClose() == 0 ? 0 : 3);
  }
  char ready = 0;
  ASSERT_EQ(1, read(to_parent[0], &ready, 1));
  ASSERT_EQ(0, Create("AB-TRB.APP"));
  ASSERT_EQ(0, WriteLine("this run"));
  ASSERT_EQ(0, TextFileClose());
  Files now = Folder();
  EXPECT_EQ("this run\r\n", now["AB-TRB.APP"]);
  EXPECT_EQ(others.size() + 2, now.size());  // the other run's file is still there

  ASSERT_EQ(1, write(to_child[1], "g", 1));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
  Files expected = others;
  expected["AB-TRB.APP"] = "live\r\n";
  EXPECT_EQ(expected, Folder());
}

// The name is the program's, in code page 437: on Linux the file is named
// with the UTF-8 of those characters, as the web page names its download;
// the content stays code page 437.
TEST_P(TextFileTest, NamesAreTheUtf8OfTheirCodePage437Characters) {
  ASSERT_EQ(0, Create("\x82\x82-TRB.APP"));
  ASSERT_EQ(0, WriteLine("\x82\xB0"));
  ASSERT_EQ(0, TextFileClose());
  EXPECT_EQ((Files{{"\xC3\xA9\xC3\xA9-TRB.APP", "\x82\xB0\r\n"}}), Folder());
}

INSTANTIATE_TEST_SUITE_P(Temporaries, TextFileTest,
                         ::testing::Values(Temporary::kUnnamed, Temporary::kNamed),
                         [](const auto& info) {
                           return std::string(info.param == Temporary::kNamed ? "Named"
                                                                              : "Unnamed");
                         });

}  // namespace
