// What a sysop sets and learns: the record of a call, the limits on
// callers, the notify command's run, and what the spool keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appform/callers/call_record.h"
#include "appform/callers/caller_limits.h"
#include "appform/callers/notify.h"
#include "appform/callers/drop_file.h"
#include "appform/callers/spool.h"
#include "platform/pc/textfile_posix.h"
#include "platform/textfile.h"

namespace {

std::string TempFolder() {
  char name[] = "/tmp/sysop_test.XXXXXX";
  return mkdtemp(name);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds one record with every field set, shared by the line test and the environment test so both
// expectations describe the same call. The handle carries quotes and backslashes to exercise
// escaping, and the real name carries code page 437 bytes and a control byte.
callers::CallRecord FullRecord() {
  callers::CallRecord r;
  r.file = "ZE-TRB.2.APP";
  r.saved = 1797204005;  // 2026-12-13T23:20:05Z
  r.medium = "door";
  r.node = 3;
  r.handle = "Zed \"the\" \\cat\\";
  r.real_name =
      "Z\x82"
      "d\x01";  // code page 437: 82h is e-acute; 01h a control
  r.peer_address = "203.0.113.5";
  r.peer_port = 50432;
  r.terminal_type = "ANSI";
  r.columns = 80;
  r.rows = 25;
  r.charset = "cp437";
  r.seconds_on_line = 42;
  return r;
}

TEST(CallRecord, OneEscapedLineInPlainAscii) {
  EXPECT_EQ(callers::CallRecordLine(FullRecord()),
            "{\"file\":\"ZE-TRB.2.APP\",\"saved\":\"2026-12-13T23:20:05Z\",\"medium\":\"door\","
            "\"node\":3,\"handle\":\"Zed \\\"the\\\" \\\\cat\\\\\","
            "\"real_name\":\"Z\\u00e9d\\u263a\",\"peer_address\":\"203.0.113.5\","
            "\"peer_port\":50432,\"terminal_type\":\"ANSI\",\"columns\":80,\"rows\":25,"
            "\"charset\":\"cp437\",\"seconds_on_line\":42}\n");
  // What the call did not tell is null; UTF-8 from a board stays its
  // characters (beyond the plane as a surrogate pair); a line end or an
  // escape from a client can never break the line.
  callers::CallRecord r;
  r.file = "AB-TRB.APP";
  r.medium = "telnet";
  r.handle = "J\xc3\xa9r\xc3\xb4me \xf0\x9f\x8e\xb5";
  r.terminal_type = "X\r\n{\x1b]";
  const std::string line = callers::CallRecordLine(r);
  // A default record's node and port come out as null rather than 0, so an untouched numeric field
  // reads as unknown.
  EXPECT_NE(line.find("\"node\":null"), std::string::npos);
  EXPECT_NE(line.find("\"peer_port\":null"), std::string::npos);
  EXPECT_NE(line.find("\"handle\":\"J\\u00e9r\\u00f4me \\ud83c\\udfb5\""), std::string::npos);
  EXPECT_NE(line.find("\"terminal_type\":\"X\\u000d\\u000a{\\u001b]\""), std::string::npos);
  // The only newline is the final byte, so the carriage return and line feed inside terminal_type
  // must have been escaped.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(CallRecord, EnvironmentForTheNotifyCommand) {
  std::vector<std::string> env =
      callers::CallRecordEnvironment(FullRecord(), "/spool/ZE-TRB.2.APP");
  const std::vector<std::string> want = {"APPFORM_FILE=/spool/ZE-TRB.2.APP",
                                         "APPFORM_SAVED=2026-12-13T23:20:05Z",
                                         "APPFORM_MEDIUM=door",
                                         "APPFORM_NODE=3",
                                         "APPFORM_HANDLE=Zed \"the\" \\cat\\",
                                         "APPFORM_REAL_NAME=Z\xc3\xa9"
                                         "d\xe2\x98\xba",
                                         "APPFORM_PEER_ADDRESS=203.0.113.5",
                                         "APPFORM_PEER_PORT=50432",
                                         "APPFORM_TERMINAL_TYPE=ANSI",
                                         "APPFORM_COLUMNS=80",
                                         "APPFORM_ROWS=25",
                                         "APPFORM_CHARSET=cp437",
                                         "APPFORM_SECONDS_ON_LINE=42"};
  EXPECT_EQ(env, want);
  // Unknown fields are left out; control characters never reach a script.
  callers::CallRecord r;
  r.medium = "telnet";
  r.terminal_type = "X\x1b[2J";
  env = callers::CallRecordEnvironment(r, "/s/A");
  // Only four entries appear: file comes from the path argument, and saved is emitted even though
  // r.saved was left at its default.
  EXPECT_EQ(env.size(), 4u);  // file, saved, medium, terminal type
  // The escape byte appears as the four printable characters backslash, x, 1, b in place of the
  // raw byte.
  EXPECT_EQ(env[3], "APPFORM_TERMINAL_TYPE=X\\x1b[2J");
}

TEST(CallRecord, TheBoardsNamesForAFormsFields) {
  // UTF-8 input is turned into code page 437. Per the expected result, the three-byte sequence
  // becomes '?' and the escape byte is dropped, while the printable "[2J" after it stays.
  EXPECT_EQ(callers::Cp437Name("Z\xc3\xa9"
                               "d \xe2\x82\xac\x1b[2J"),
            "Z\x82"
            "d ?[2J");
  // Bytes that are not valid UTF-8 are kept as they are, and the trailing carriage return is
  // removed.
  EXPECT_EQ(callers::Cp437Name("Z\x82"
                               "d\r"),
            "Z\x82"
            "d");  // already code page 437
}

// AppendCallRecord returns 0 on success and otherwise an errno value. It creates calls.jsonl with
// mode 0600, and each call adds its line after the previous one.
TEST(CallRecord, AppendedLineByLineAndNeverThroughALink) {
  const std::string spool = TempFolder();
  ASSERT_EQ(callers::AppendCallRecord(spool, "{\"a\":1}\n"), 0);
  ASSERT_EQ(callers::AppendCallRecord(spool, "{\"a\":2}\n"), 0);
  EXPECT_EQ(ReadAll(spool + "/calls.jsonl"), "{\"a\":1}\n{\"a\":2}\n");
  struct stat st {};
  ASSERT_EQ(stat((spool + "/calls.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string other = TempFolder();
  // A dangling symlink stands where the log would be. The append must fail with ELOOP, and the
  // link's target must not come into being.
  ASSERT_EQ(symlink((other + "/elsewhere").c_str(), (other + "/calls.jsonl").c_str()), 0);
  EXPECT_EQ(callers::AppendCallRecord(other, "{}\n"), ELOOP);
  EXPECT_NE(access((other + "/elsewhere").c_str(), F_OK), 0);
  const std::string fifo = TempFolder();
  // A FIFO with no reader is where a plain open for writing would block. The test expects an error
  // return instead of a wait.
  ASSERT_EQ(mkfifo((fifo + "/calls.jsonl").c_str(), 0600), 0);
  EXPECT_NE(callers::AppendCallRecord(fifo, "{}\n"), 0);  // and returns at once
}

TEST(CallerLimits, CallsAndApplicationsPerAddressInTheLastHour) {
  const std::string spool = TempFolder();
  callers::CallerLimits limits;
  limits.calls_per_hour = 3;
  limits.applications_per_hour = 1;
  limits.spool_applications = 0;
  std::string why;
  const time_t t = 1796510405;
  // Calls at t, t+1 and t+2 fill the limit of 3.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(callers::AdmitCall(spool, "203.0.113.5", limits, t + i, &why),
              callers::Refusal::kNone);
  }
  EXPECT_EQ(callers::AdmitCall(spool, "203.0.113.5", limits, t + 3, &why),
            callers::Refusal::kCalls);
  // The refused fourth call is counted in the reason: 4 calls against a limit of 3.
  EXPECT_EQ(why, "203.0.113.5: 4 calls in the last hour (limit 3)");
  // Another address is counted apart; an hour later the first calls again.
  EXPECT_EQ(callers::AdmitCall(spool, "2001:db8::1", limits, t + 4, &why), callers::Refusal::kNone);
  // At t+3603, at most the call at t+3 can still fall inside the hour, so with this one the count
  // stays under 3.
  EXPECT_EQ(callers::AdmitCall(spool, "203.0.113.5", limits, t + 3 + 3600, &why),
            callers::Refusal::kNone);
  callers::RecordApplication(spool, "2001:db8::1", t + 5);
  // One recorded application at t+5 meets applications_per_hour of 1, so the next call from that
  // address is refused at admission.
  EXPECT_EQ(callers::AdmitCall(spool, "2001:db8::1", limits, t + 6, &why),
            callers::Refusal::kApplications);
  // An address that is a prefix of another is not counted with it.
  EXPECT_EQ(callers::AdmitCall(spool, "2001:db8::", limits, t + 7, &why), callers::Refusal::kNone);
  // No address (a door on standard input): only the spool's limit.
  limits.calls_per_hour = 1;
  // With calls_per_hour at 1, two calls without an address are both admitted, so no per-address
  // count is kept for them.
  EXPECT_EQ(callers::AdmitCall(spool, "", limits, t + 8, &why), callers::Refusal::kNone);
  EXPECT_EQ(callers::AdmitCall(spool, "", limits, t + 9, &why), callers::Refusal::kNone);
}

TEST(CallerLimits, TheSpoolsCapCountsApplicationsOnly) {
  const std::string spool = TempFolder();
  callers::CallerLimits limits;
  limits.spool_applications = 2;
  std::string why;
  for (const char* name : {"AA-TRB.APP", "calls.jsonl", ".callers", ".AB-TRB.APP.d"}) {
    std::ofstream(spool + "/" + name) << "x";
  }
  // Of the four files, only AA-TRB.APP counts. The call log, the hidden .callers file and the
  // hidden .d entry do not.
  EXPECT_EQ(callers::SpoolApplications(spool), 1);
  EXPECT_EQ(callers::AdmitCall(spool, "", limits, 0, &why), callers::Refusal::kNone);
  std::ofstream(spool + "/AA-TRB.2.APP") << "x";
  // Two applications against a cap of 2 are refused, so the cap applies once the count reaches the
  // limit.
  EXPECT_EQ(callers::AdmitCall(spool, "", limits, 0, &why), callers::Refusal::kSpoolFull);
  EXPECT_EQ(why, "the spool holds 2 applications (limit 2)");
  // RefusalLine gives the text for a refusal reason; for the full spool it must contain this
  // phrase.
  EXPECT_NE(callers::RefusalLine(callers::Refusal::kSpoolFull).find("cannot take more"),
            std::string::npos);
}

TEST(CallerLimits, PeerAddressOfAnInternetSocketOnly) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string address;
  int port = -1;
  // A Unix-domain socket has no internet peer, so PeerAddress returns false; a descriptor of -1
  // does too.
  EXPECT_FALSE(callers::PeerAddress(pair[0], &address, &port));
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(callers::PeerAddress(-1, &address, &port));
}

// The notify command's run, in the log: a shell script as the sysop's
// command.
struct NotifyCase {
  // Test name, used as the suffix of the generated case name.
  const char* name;
  // Shell lines placed after the "#!/bin/sh" line of the command file.
  const char* script;
  // Limit passed to the run; only the Timeout case sets it below the script's running time.
  int timeout_seconds;
  // Substring that must appear somewhere in the log after the run.
  const char* log_has;
};

class NotifyTest : public testing::TestWithParam<NotifyCase> {};

TEST_P(NotifyTest, LogsHowItEnded) {
  const NotifyCase& c = GetParam();
  const std::string folder = TempFolder();
  const std::string command = folder + "/notify";
  // The command is a real script file made executable with mode 0700, so StartNotify runs it as a
  // program.
  std::ofstream(command) << "#!/bin/sh\n" << c.script << "\n";
  chmod(command.c_str(), 0700);
  const std::string log_path = folder + "/log";
  const int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  callers::NotifyRun run;
  run.command = command;
  run.path = folder + "/ZE-TRB.APP";
  run.environment = {"APPFORM_FILE=" + run.path, "APPFORM_HANDLE=Zed"};
  run.timeout_seconds = c.timeout_seconds;
  run.log_fd = log_fd;
  run.wait = true;
  // The log is read right after StartNotify returns, so with wait set the command's output and its
  // ending must already be in the log.
  callers::StartNotify(run);
  close(log_fd);
  const std::string log = ReadAll(log_path);
  EXPECT_NE(log.find(c.log_has), std::string::npos) << log;
  // Every run's log line starts with "appform: --notify", the command and the file path.
  EXPECT_NE(log.find("appform: --notify " + command + " " + run.path + ": "), std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyTest,
    testing::Values(
        // Its argument and environment, its output in the log; SIGPIPE at
        // its default (a pipe's reader gone ends a writer at once), stdin
        // empty, its own session.
        NotifyCase{"Arguments", "echo \"got $1 for $APPFORM_HANDLE\"", 10, "got /tmp/"},
        NotifyCase{"Signals",
                   "grep -q '^SigIgn:[[:space:]]*0*$' /proc/$$/status && echo default-signals", 10,
                   "default-signals"},
        NotifyCase{"Stdin", "test \"$(cat)\" = '' && echo empty-input", 10, "empty-input"},
        NotifyCase{"Session", "test $(ps -o sid= -p $$) -eq $$ && echo own-session", 10,
                   "own-session"},
        NotifyCase{"ExitStatus", "exit 7", 10, ": exit status 7 after"},
        NotifyCase{"Timeout", "sleep 30", 1, "stopped at the 1 s limit (killed by signal 15)"}),
    [](const testing::TestParamInfo<NotifyCase>& info) { return std::string(info.param.name); });

TEST(Notify, AMissingCommandIsLogged) {
  // The command path names no file. The log must show the exec error and exit status 127.
  const std::string folder = TempFolder();
  const std::string log_path = folder + "/log";
  const int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  callers::NotifyRun run;
  run.command = folder + "/missing";
  run.path = folder + "/A";
  run.log_fd = log_fd;
  callers::StartNotify(run);
  close(log_fd);
  const std::string log = ReadAll(log_path);
  EXPECT_NE(log.find("cannot be run: No such file or directory"), std::string::npos) << log;
  EXPECT_NE(log.find(": exit status 127 after"), std::string::npos) << log;
}

// The names the record takes from a drop file.
TEST(DropFileNames, HandleAndRealName) {
  const std::string folder = TempFolder();
  const std::string door_sys_20 =
      "COM1:\n0\n8\n2\n0\nY\nY\nY\nY\nZed Jones  \nLeeds\n1\n2\nx\n10\n1\n01/01/99\n600\n10\nGR\n";
  std::string door_sys_36 = door_sys_20;
  for (int line = 21; line < 36; ++line) door_sys_36 += "0\n";
  door_sys_36 += "Zed\n";
  const struct {
    const char* file;
    std::string text;
    const char* real_name;
    const char* handle;
  } cases[] = {
      {"door32.sys",
       "2\r\n7\r\n38400\r\nThe Pit\r\n12\r\nZ\x82"
       "d Jones \r\nZed\t\r\n100\r\n45\r\n1\r\n3\r\n",
       "Z\x82"
       "d Jones",
       "Zed"},
      {"DOOR.SYS", door_sys_20, "Zed Jones", ""},
      {"DOOR.SYS", door_sys_36, "Zed Jones", "Zed"},
      {"door32.sys", "2\n7\n1\nB\n1\n" + std::string(200, 'N') + "\n\n1\n1\n1\n1\n",
       "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", ""},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.file;
    std::ofstream(path, std::ios::binary) << c.text;
    callers::DropFile drop;
    std::string why;
    ASSERT_TRUE(callers::ReadDropFile(path, &drop, &why)) << why;
    EXPECT_EQ(drop.real_name, c.real_name);
    EXPECT_EQ(drop.handle_name, c.handle);
  }
}

// The spool keeps what the gate lets through, under names that never
// start with '-'.
bool g_keep = true;
// The gate as a plain function. It reads g_keep, so the test can flip the decision between writes
// with no captured state.
bool Keep() {
  return g_keep;
}

TEST(SpoolFiles, NamesAndTheGate) {
  const std::string spool = TempFolder();
  // TextFileSetPlace routes the following TextFile* calls into this spool through the place
  // object.
  callers::SpoolPlace place(spool);
  pc::TextFileSetPlace(&place);
  place.SetGate(Keep);
  // Creates, writes one byte and closes, returning the first non-zero error code.
  auto write = [](const char* name) {
    const uint16_t error =
        TextFileCreate(reinterpret_cast<const uint8_t*>(name), static_cast<uint8_t>(strlen(name)));
    if (error != 0) return static_cast<int>(error);
    TextFileWrite(reinterpret_cast<const uint8_t*>("x"), 1);
    return static_cast<int>(TextFileClose());
  };
  g_keep = true;
  ASSERT_EQ(write("-TRB.APP"), 0);
  // A leading '-' in the requested name is replaced by '_' in the name actually used.
  EXPECT_EQ(place.NameUsed(), "_TRB.APP");
  EXPECT_EQ(place.Delivered(), spool + "/_TRB.APP");
  // A fresh place, so its Delivered and NameUsed state starts empty.
  callers::SpoolPlace dropping(spool);
  pc::TextFileSetPlace(&dropping);
  dropping.SetGate(Keep);
  g_keep = false;
  // With the gate returning false, the close still reports 0.
  ASSERT_EQ(write("AB-TRB.APP"), 0);
  EXPECT_EQ(dropping.Delivered(), "");
  EXPECT_NE(access((spool + "/AB-TRB.APP").c_str(), F_OK), 0);
  // Neither the final name nor the hidden .d entry is left behind by a dropped file.
  EXPECT_NE(access((spool + "/.AB-TRB.APP.d").c_str(), F_OK), 0);
  // The drop came from the gate, not from running out of free names.
  EXPECT_FALSE(dropping.NoFreeName());
  // Unset before place and dropping go out of scope, so no later code writes through a destroyed
  // place.
  pc::TextFileSetPlace(nullptr);
}

}  // namespace
