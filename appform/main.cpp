// appform on Linux: the form in a terminal window, or for the callers of a
// bulletin board (a door, or a telnet service).
//
//   appform [--help] [--version]
//   appform --door DROPFILE [--door-io stdio|socket] [caller options]
//   appform --telnet [caller options]
//   appform --form FORM.BIN [--door ... | --telnet] [caller options]
//
// Without --door or --telnet the form takes no arguments; the command line
// only answers --help and --version, and refuses anything else before the
// terminal is touched.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "appform/callers/call_record.h"
#include "appform/callers/caller_limits.h"
#include "appform/callers/connection.h"
#include "appform/callers/drop_file.h"
#include "appform/callers/last_page.h"
#include "appform/callers/notify.h"
#include "appform/callers/session.h"
#include "appform/callers/spool.h"
#include "appform/engine/form_engine.h"
#include "appform/form_driver.h"
#include "appform/screens/screens.h"
#include "platform/pc/cp437.h"
#include "platform/pc/textfile_posix.h"
#include "platform/term/terminal.h"
#include "support/cli.h"
#include "platform/video.h"

namespace {

constexpr const char* kDescription =
    "The TRB membership application form, in this terminal (at least 80x25).\n"
    "It shows a title page and asks up to 14 questions on three pages, then\n"
    "writes the answers to the application file XX-TRB.APP in the current\n"
    "folder, XX being the two-letter abbreviation asked last.\n"
    "\n"
    "Keys: any key leaves the title page. Type each answer; Backspace corrects.\n"
    "Enter, Esc or Tab end the field and keep what was typed; there is no way\n"
    "back to an earlier field. A cursor key, Home, End, Insert, Delete, Page\n"
    "Up/Down or a function key also ends the field, and its PC scan code then\n"
    "arrives as a typed character in the next field: the up arrow types H,\n"
    "down P, left K, right M, Home G, Delete S, F1 a semicolon (Shift-Tab ends\n"
    "the next field too). Pressed at the title page, such a key types its\n"
    "letter into the first field; pressed in the last field, it also ends the\n"
    "form at once. After the abbreviation the page shows the file name and\n"
    "where to send it; any key then ends the form. Ctrl-C quits at any time.\n"
    "Stopped from the shell (SIGTSTP), the form gives the terminal back and\n"
    "redraws it when continued; SIGQUIT, SIGTERM and SIGHUP end it by the\n"
    "signal, the terminal given back.\n"
    "\n"
    "The file is written only after that last key: XX-TRB.APP, 42 lines in\n"
    "code page 437 with CR LF line ends (iconv -f cp437 -t utf-8 XX-TRB.APP\n"
    "shows it). A file of that name is replaced only then; a run that is\n"
    "quit or fails leaves it as it was.\n"
    "\n"
    "For a bulletin board's callers: --door DROPFILE runs the form as a door\n"
    "(door32.sys or DOOR.SYS; the caller on the socket that door32.sys names,\n"
    "or on standard input and output; a socket door takes telnet's commands\n"
    "out of the keys unless --clean-stream), --telnet serves one caller with\n"
    "telnet on standard input and output (systemd socket with Accept=yes,\n"
    "inetd) or on the socket passed as descriptor 3 (LISTEN_FDS, as\n"
    "systemd-socket-activate -a passes it); a listening socket is refused.\n"
    "The caller's client gets code page 437 and 16 ANSI colours (fades step\n"
    "through them), or UTF-8 when its telnet terminal type is xterm-like; rows\n"
    "1 to 24 are shown (the 25th is blank on every page), so 80x24 is enough.\n"
    "Applications go to the spool folder, never the working folder, and none\n"
    "is overwritten: XX-TRB.APP, then XX-TRB.2.APP, XX-TRB.3.APP... for the\n"
    "same abbreviation; the last page shows the name used. A caller who hangs\n"
    "up, leaves with Ctrl-C or stays idle leaves nothing behind, nor does a\n"
    "form left empty. Beside each application, a line in the spool's\n"
    "calls.jsonl records the call (date, medium, node, the board's names for\n"
    "the caller, address, terminal); --notify gets it in APPFORM_* variables.\n"
    "Caller options may be set as APPFORM_ADDRESS, APPFORM_SPOOL, APPFORM_IDLE,\n"
    "APPFORM_NOTIFY, APPFORM_NOTIFY_TIMEOUT, APPFORM_CALLS_PER_HOUR,\n"
    "APPFORM_APPLICATIONS_PER_HOUR, APPFORM_SPOOL_MAX and APPFORM_FORM\n"
    "(man appform).\n"
    "\n"
    "--form FORM.BIN runs a form that makeform built (your own questions,\n"
    "screens, file name and last page) in place of the kit's own, in this\n"
    "terminal, as a door or as a telnet service; callers get its last page\n"
    "for callers.\n";

constexpr const char* kExitCodes =
    "Exit codes: 0 the file is written; 1 not a terminal of at least 80x25\n"
    "(nothing shown or written), or for a caller: a client without ANSI or\n"
    "under 80x24, a spool folder that cannot be made or written, or a caller\n"
    "over a limit; 2 usage error, or a drop file that is missing or wrong;\n"
    "3 the caller hung up (end of input, a read or write error, SIGHUP) or\n"
    "left with Ctrl-C; 4 the caller was idle too long (no key, or none of\n"
    "the output taken), or the board's time for the caller ran out; 5 the\n"
    "form was left empty (nothing saved); otherwise the error number of a\n"
    "failed write, reported as one line \"Runtime error N\" (101: the disk\n"
    "is full); for a caller 101 is also a full quota, or every numbered name\n"
    "of the application taken in the spool, said in words.";

// The sysop's settings for a caller's run.
uint8_t g_address[kFormTextChars];
int g_address_length = 0;
bool g_address_set = false;
bool g_engine = false;
std::string g_notify;
int g_notify_timeout = 60;
std::string g_spool_folder;  // the spool's path
// A form content may take applications with no answers at all; the kit's
// own form saves none (a flood of Enter would fill the spool).
bool g_empty_applications = false;
// What the call's record says, filled in as the call goes (the board's
// names for the caller, callers::Cp437Name(g_call.handle), for a form that
// offers them as first answers).
callers::CallRecord g_call;
bool g_wait_for_notify = true;

callers::SpoolPlace* g_spool = nullptr;

// The name the spool gave the file where it differs from the one the form
// engine wrote: in the last page's file name field, when it fits there.
void AdjustEngineLastPage(uint8_t* text) {
  const FormField& field = FormContent.LastPages[static_cast<uint8_t>(FormRunMedium)].FileName;
  const std::string used = g_spool->NameUsed();
  if (field.Width == 0 || used.empty() || used.size() > field.Width) return;
  const uint8_t* answer = FormEngineAnswers[FormContent.NameQuestion - 1];
  std::string asked(answer + 1, answer + 1 + answer[0]);
  asked.append(FormContent.NameSuffix + 1, FormContent.NameSuffix + 1 + FormContent.NameSuffix[0]);
  if (used == asked || asked.size() > field.Width) return;
  uint8_t* cell = text + (field.Row - 1) * kTextModeRowBytes + (field.Column - 1) * 2;
  for (size_t i = 0; i < asked.size(); ++i) {
    if (cell[i * 2] != static_cast<uint8_t>(asked[i])) return;  // not written yet
  }
  for (size_t i = 0; i < field.Width; ++i) {
    cell[i * 2] = i < used.size() ? static_cast<uint8_t>(used[i]) : ' ';
  }
}

void AdjustLastPage(uint8_t* text) {
  if (g_engine) return AdjustEngineLastPage(text);
  callers::AdjustLastPage(text, g_address_set ? g_address : nullptr, g_spool->NameUsed());
}

// Whether an answer holds more than blanks.
bool Answered(const FormString& answer) {
  for (int i = 1; i <= answer[0]; ++i) {
    if (answer[i] != ' ') return true;
  }
  return false;
}

// The spool's gate: an application with no answers at all is not kept.
bool HasAnswers() {
  if (g_empty_applications) return true;
  if (g_engine) {
    for (int i = 0; i < FormContent.QuestionCount && i < kFormQuestions; ++i) {
      if (Answered(FormEngineAnswers[i])) return true;
    }
    return false;
  }
  if (Answered(Abbreviation)) return true;
  const FormString* const answers[] = {
      &Answers.Handle,        &Answers.RealName,       &Answers.Phone,       &Answers.LivesAt,
      &Answers.InetAddress,   &Answers.Software,       &Answers.ModdingTime, &Answers.ModsPerMonth,
      &Answers.CurrentAffils, &Answers.PreviousAffils, &Answers.RunsBoard,   &Answers.BoardName,
      &Answers.BoardNumber};
  for (const FormString* answer : answers) {
    if (Answered(*answer)) return true;
  }
  return false;
}

// The application is in the spool: its record goes beside it, and its
// address is counted against the hourly limit.
void Saved() {
  const std::string path = g_spool->Delivered();
  const callers::CallerFacts facts = callers::Facts();
  g_call.file = path.substr(path.rfind('/') + 1);
  g_call.saved = time(nullptr);
  g_call.terminal_type = facts.terminal_type;
  g_call.columns = facts.columns;
  g_call.rows = facts.rows;
  g_call.charset = facts.charset == callers::Charset::kUtf8 ? "utf8" : "cp437";
  g_call.seconds_on_line = facts.seconds_on_line;
  if (const int error = callers::AppendCallRecord(g_spool_folder, callers::CallRecordLine(g_call));
      error != 0) {
    support::Report("appform", g_spool_folder + "/" + callers::kCallRecordFile + ": " +
                                   std::strerror(error) + "; the call is not recorded");
  }
  callers::RecordApplication(g_spool_folder, g_call.peer_address, g_call.saved);
}

// The standard error, unless it is the caller's connection (a board that
// hands a door the connection on every descriptor): the notify command
// never writes to the caller.
int LogDescriptor(int connection_fd) {
  struct stat log_stat, connection_stat;
  if (fstat(2, &log_stat) != 0) return -1;
  if (fstat(connection_fd, &connection_stat) == 0 && log_stat.st_dev == connection_stat.st_dev &&
      log_stat.st_ino == connection_stat.st_ino) {
    return -1;
  }
  return 2;
}
int g_log_fd = 2;

// Runs the sysop's command once the caller has been let go (notify.h).
void Notify() {
  const std::string path = g_spool->Delivered();
  if (g_notify.empty() || path.empty()) return;
  callers::NotifyRun run;
  run.command = g_notify;
  run.path = path;
  run.environment = callers::CallRecordEnvironment(g_call, path);
  run.timeout_seconds = g_notify_timeout;
  run.log_fd = g_log_fd;
  run.wait = g_wait_for_notify;
  callers::StartNotify(run);
}

// The address as code page 437 bytes, at most `room` characters, none a
// control.
bool ReadAddress(const std::string& text, int room) {
  size_t at = 0;
  int count = 0;
  while (at < text.size()) {
    uint32_t code_point = 0;
    const size_t n = pc::DecodeUtf8(text.data() + at, text.size() - at, &code_point);
    if (n == 0) return false;
    const int code =
        code_point < 0x80 ? static_cast<int>(code_point) : pc::Cp437FromUnicode(code_point);
    if (code < 32 || code == 127 || count == room) return false;
    g_address[count++] = static_cast<uint8_t>(code);
    at += n;
  }
  g_address_length = count;
  for (int i = count; i < kSubmissionAddressLength; ++i) g_address[i] = ' ';
  g_address_set = true;
  return count > 0;
}

// Whether the command line asks for a caller's run (--door, --telnet):
// only then are the settings read from the environment, so that a local
// form never refuses to start for a variable of the service's.
bool CallerMode(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word == "--telnet" || word == "--door" || word.rfind("--door=", 0) == 0) return true;
  }
  return false;
}

// Reads a compiled form into FormContent; false with the reason when the
// file is not one the engine can run.
bool LoadForm(const std::string& path, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(&FormContent);
  size_t got = 0;
  ssize_t n = 0;
  while (got < sizeof FormContent && (n = read(fd, bytes + got, sizeof FormContent - got)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<size_t>(n);
  }
  uint8_t more = 0;
  const bool longer = got == sizeof FormContent && read(fd, &more, 1) == 1;
  close(fd);
  if (n < 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (got != sizeof FormContent || longer || !FormContentUsable()) {
    *why = "not a form that makeform build made for this appform";
    return false;
  }
  return true;
}

// Tells the caller (plain text, before any negotiation) and the board's log
// why the form is not served, and ends with `code`.
int NotServed(int out_fd, const std::string& why, int code) {
  support::Report("appform", why);
  const std::string line = "Sorry, the application form is not available now.\r\n";
  [[maybe_unused]] ssize_t ignored = write(out_fd, line.data(), line.size());
  return code;
}

// What the command line asked for.
struct Options {
  std::string drop_path, door_io, spool, address, form_path, charset = "auto";
  int idle_seconds = 300;
  bool telnet = false;
  bool clean_stream = false;
  callers::CallerLimits limits;
  // The options that only a caller's run takes.
  std::vector<CLI::Option*> caller_options;
  CLI::Option* address_option = nullptr;
};

// The options of a caller's run, in their group; in a caller's run they may
// come from the environment too, as the packaged service's settings file
// gives them (an option given wins).
void AddCallerOptions(CLI::App& app, bool caller_mode, Options* o) {
  auto* sp = app.add_option("--spool", o->spool,
                            "the folder for applications, made with mode 0700 (default: "
                            "$STATE_DIRECTORY, as the packaged service sets it)");
  sp->type_name("DIR");
  auto* ad = app.add_option("--address", o->address,
                            "the e-mail address the last page shows (up to 22 characters)");
  auto* no = app.add_option("--notify", g_notify,
                            "run CMD with the new application's path as its only argument and "
                            "the call's record in APPFORM_* variables, once the caller is let go");
  no->type_name("CMD");
  auto* nt = app.add_option("--notify-timeout", g_notify_timeout,
                            "stop the notify command after SECONDS (default 60)");
  nt->type_name("SECONDS")->check(CLI::Range(1, 86400));
  auto* cph = app.add_option("--calls-per-hour", o->limits.calls_per_hour,
                             "serve at most N calls from one address in an hour (default 30; "
                             "0: no limit)");
  cph->type_name("N")->check(CLI::Range(0, 1000000));
  auto* aph = app.add_option("--applications-per-hour", o->limits.applications_per_hour,
                             "serve no call from an address that saved N applications in the "
                             "last hour (default 5; 0: no limit)");
  aph->type_name("N")->check(CLI::Range(0, 1000000));
  auto* smax = app.add_option("--spool-max", o->limits.spool_applications,
                              "serve no call while the spool holds N applications (default "
                              "1000; 0: no limit)");
  smax->type_name("N")->check(CLI::Range(0, 100000000));
  auto* id = app.add_option("--idle", o->idle_seconds,
                            "end a caller's run after SECONDS without a key (default 300; "
                            "the door's time left is the limit too)");
  id->type_name("SECONDS")->check(CLI::Range(1, 86400));
  auto* cs =
      app.add_option("--charset", o->charset,
                     "what the caller's client shows: cp437 (16 ANSI colours), utf8, "
                     "or auto (telnet: by terminal type, else asked of the terminal; door: cp437)");
  cs->check(CLI::IsMember({"auto", "cp437", "utf8"}));
  o->caller_options = {sp, ad, no, nt, id, cs, cph, aph, smax};
  o->address_option = ad;
  for (CLI::Option* option : o->caller_options) {
    option->group("Callers (with --door or --telnet)");
  }
  const struct {
    CLI::Option* option;
    const char* name;
  } settings[] = {{ad, "APPFORM_ADDRESS"},
                  {sp, "APPFORM_SPOOL"},
                  {id, "APPFORM_IDLE"},
                  {no, "APPFORM_NOTIFY"},
                  {nt, "APPFORM_NOTIFY_TIMEOUT"},
                  {cph, "APPFORM_CALLS_PER_HOUR"},
                  {aph, "APPFORM_APPLICATIONS_PER_HOUR"},
                  {smax, "APPFORM_SPOOL_MAX"}};
  for (const auto& setting : settings) {
    if (caller_mode) setting.option->envname(setting.name);
  }
}

// Every option: how the caller comes (--door, --telnet and theirs), the
// caller's run's options, and --form.
void AddOptions(CLI::App& app, bool caller_mode, Options* o) {
  auto* door = app.add_option("--door", o->drop_path,
                              "run as a door for the caller that DROPFILE (door32.sys or "
                              "DOOR.SYS) describes");
  door->type_name("DROPFILE");
  auto* tel = app.add_flag("--telnet", o->telnet,
                           "serve one caller with telnet on standard input and output, or on the "
                           "socket passed as descriptor 3 (LISTEN_FDS)");
  tel->excludes(door);
  auto* io = app.add_option("--door-io", o->door_io,
                            "the caller's connection: the socket from door32.sys, or standard "
                            "input and output (default: socket for door32.sys comm type 2)");
  io->check(CLI::IsMember({"stdio", "socket"}))->needs(door);
  auto* cl = app.add_flag("--clean-stream", o->clean_stream,
                          "the door's socket carries the caller's bytes only: the board has "
                          "taken out telnet's commands (by default a socket door takes them "
                          "out itself)");
  cl->needs(door);
  AddCallerOptions(app, caller_mode, o);
  auto* fo = app.add_option("--form", o->form_path,
                            "run the form that makeform built (FORM.BIN) in place of the kit's "
                            "own");
  fo->type_name("FORM.BIN");
  if (caller_mode) fo->envname("APPFORM_FORM");
  for (CLI::Option* option : {door, tel, io, cl}) option->group("Callers");
  fo->group("Your own form");
}

// The door's caller from its drop file: the connection (the socket of
// door32.sys or standard input and output), the ANSI switch, the time left
// and the call's record. -1, or the exit code of a usage error.
int DoorCaller(const Options& o, callers::CallerSetup* setup) {
  callers::DropFile drop;
  std::string why;
  if (!callers::ReadDropFile(o.drop_path, &drop, &why)) {
    return support::UsageError("appform", "--door " + o.drop_path + ": " + why);
  }
  const bool door32 = drop.kind == callers::DropFile::Kind::kDoor32;
  std::string door_io = o.door_io;
  if (door_io.empty()) {
    if (door32 && drop.comm == callers::DropFile::Comm::kSerial) {
      return support::UsageError("appform",
                                 "--door: door32.sys names a serial port (comm type 1); a "
                                 "board on Linux gives the caller on standard input and "
                                 "output: use --door-io stdio");
    }
    door_io = door32 && drop.comm == callers::DropFile::Comm::kTelnet ? "socket" : "stdio";
  }
  if (door_io == "socket") {
    if (!door32 || drop.comm != callers::DropFile::Comm::kTelnet) {
      return support::UsageError("appform",
                                 "--door-io socket needs a door32.sys of comm type 2 (telnet)");
    }
    if (!callers::IsStreamSocket(drop.handle)) {
      return support::UsageError("appform", "--door: door32.sys line 2: descriptor " +
                                                std::to_string(drop.handle) +
                                                " is not a connected socket of this process");
    }
    setup->in_fd = drop.handle;
    setup->out_fd = drop.handle;
    setup->strip_telnet = !o.clean_stream;
  }
  setup->ascii_only = !drop.ansi;
  setup->time_left_seconds = drop.minutes_left * 60;
  g_call.node = drop.node;
  g_call.handle = drop.handle_name;
  g_call.real_name = drop.real_name;
  // The board waits for a door to end before the caller is back: the
  // notify command is left to run on its own.
  g_wait_for_notify = false;
  return -1;
}

// The spool folder (--spool, else the service's state folder), made and
// checked, as the place of the form's text files. -1, or the exit code.
int OpenSpool(std::string spool, callers::CallerSetup* setup) {
  if (spool.empty()) {
    const char* state = std::getenv("STATE_DIRECTORY");
    if (state == nullptr || *state == '\0') {
      return support::UsageError("appform", "--door and --telnet need --spool DIR");
    }
    spool = state;
    spool = spool.substr(0, spool.find(':'));
  }
  if (const int error = callers::MakeSpoolFolder(spool); error != 0) {
    return NotServed(setup->out_fd, "--spool " + spool + ": " + std::strerror(error),
                     support::kExitNotWritten);
  }
  // The working folder is the board's (or the service's), never the spool.
  struct stat spool_stat, here_stat;
  if (stat(spool.c_str(), &spool_stat) == 0 && stat(".", &here_stat) == 0 &&
      spool_stat.st_dev == here_stat.st_dev && spool_stat.st_ino == here_stat.st_ino) {
    return support::UsageError("appform", "--spool " + spool + ": the working folder is no spool");
  }
  if (access(spool.c_str(), W_OK | X_OK) != 0) {
    return NotServed(setup->out_fd, "--spool " + spool + ": " + std::strerror(errno),
                     support::kExitNotWritten);
  }
  static callers::SpoolPlace place(spool);
  g_spool = &place;
  place.SetGate(HasAnswers);
  pc::TextFileSetPlace(&place);
  setup->spool = &place;
  g_spool_folder = spool;
  return -1;
}

// Runs the form as the command line chose: the kit's or the loaded one.
int RunForm() {
  if (g_engine) {
    FormEngine();
  } else {
    FormDriver();
  }
  return 0;  // not reached: the form ends the program itself
}

// One caller's run: the address, the connection, the spool and the sysop's
// limits checked, then the form served.
int ServeCaller(Options& o) {
  const int room = g_engine
                       ? FormContent.LastPages[static_cast<uint8_t>(FormRunMedium)].Address.Width
                       : kSubmissionAddressLength;
  if (o.address_option->count() > 0 && !ReadAddress(o.address, room)) {
    return support::UsageError("appform", "--address: at most " + std::to_string(room) +
                                              " characters of code page 437 (what the last "
                                              "page's place holds), no control characters");
  }
  if (g_engine && g_address_set) {
    FormContent.Address[0] = static_cast<uint8_t>(g_address_length);
    for (int i = 0; i < g_address_length; ++i) FormContent.Address[1 + i] = g_address[i];
  }

  callers::CallerSetup setup;
  setup.telnet = o.telnet;
  setup.idle_seconds = o.idle_seconds;
  setup.charset = o.charset == "cp437"  ? callers::Charset::kCp437
                  : o.charset == "utf8" ? callers::Charset::kUtf8
                                        : callers::Charset::kAuto;
  setup.adjust_screen = AdjustLastPage;
  setup.saved = Saved;
  setup.let_go = Notify;
  g_call.medium = o.telnet ? "telnet" : "door";
  if (!o.drop_path.empty()) {
    if (const int exit_code = DoorCaller(o, &setup); exit_code >= 0) return exit_code;
  } else {
    std::string why;
    const int fd = callers::FindTelnetConnection(&why);
    if (fd < 0) return support::UsageError("appform", "--telnet: " + why);
    setup.in_fd = fd;
    setup.out_fd = fd;
  }
  if (const int exit_code = OpenSpool(o.spool, &setup); exit_code >= 0) return exit_code;
  g_log_fd = LogDescriptor(setup.in_fd);

  // The sysop's limits, by the caller's internet address where there is
  // one.
  callers::PeerAddress(setup.in_fd, &g_call.peer_address, &g_call.peer_port);
  std::string why;
  const callers::Refusal refusal =
      callers::AdmitCall(g_spool_folder, g_call.peer_address, o.limits, time(nullptr), &why);
  if (refusal != callers::Refusal::kNone) {
    support::Report("appform", why + "; the caller was not served");
    const std::string line = callers::RefusalLine(refusal) + "\r\n";
    [[maybe_unused]] ssize_t ignored = write(setup.out_fd, line.data(), line.size());
    return support::kExitNotWritten;
  }

  callers::StartCaller(setup);
  return RunForm();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(kDescription, "appform");
  support::AddVersion(app, "appform");
  app.footer(kExitCodes);
  Options o;
  AddOptions(app, CallerMode(argc, argv), &o);
  if (const int exit_code = support::ParseCommandLine(app, argc, argv, "appform"); exit_code >= 0) {
    return exit_code;
  }

  const bool caller = o.telnet || !o.drop_path.empty();
  if (!o.form_path.empty()) {
    std::string why;
    if (!LoadForm(o.form_path, &why))
      return support::UsageError("appform", "--form " + o.form_path + ": " + why);
    g_engine = true;
    FormRunMedium = caller ? FormMedium::kCaller : FormMedium::kLocal;
  }
  if (caller) return ServeCaller(o);
  for (CLI::Option* option : o.caller_options) {
    if (option->count() > 0) {
      return support::UsageError("appform", option->get_name() + " needs --door or --telnet");
    }
  }
  term::Start("appform");
  return RunForm();
}
