/*
 * Reads form.txt, a line-by-line description of a form, together with the screen files it names,
 * checks it, and packs it into the FormContentBlock a form program carries. Parser fills a Form
 * statement by statement, loading each .ans or .screen file once into a 4000-byte image and
 * reporting its faults. CheckForm then runs whole-form checks in a fixed order: required lines,
 * the questions each reference names, what each last page must hold, and whether prompts, answers
 * and fields overlap on a screen. Compile gathers every problem, sorts them by file and line, and
 * fills the block only when none was found; FindBlock and PatchProgram write that block into a
 * program.
 */
#include "content/form/form_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>

#include "appform/engine/form_content.h"
#include "content/formats/ansi_art.h"
#include "content/sources/screen_source.h"
#include "content/sources/source_text.h"
#include "platform/pc/cp437.h"

namespace form {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
// Indexed by medium; medium 0, local, is the one whose last page the others may borrow.
const char* const kMediumNames[kFormMedia] = {"local", "caller", "web"};
const char* const kMediumWords[kFormMedia] = {"local runs", "callers (door and telnet)",
                                              "the web page"};

// Used only to suggest the nearest word for an unknown statement; address lines are read apart
// from the rest in Parse.
const std::vector<std::string>& Keywords() {
  static const std::vector<std::string> words = {"title",     "page",     "ask",    "last",
                                                 "file-name", "address",  "handle", "colours",
                                                 "message",   "switches", "file"};
  return words;
}

// The position of a word here is its bit in Form::switches: back sets bit 0 and checks sets bit 3.
const std::vector<std::string>& SwitchWords() {
  static const std::vector<std::string> words = {"back", "review", "long-bars", "checks"};
  return words;
}

// 1-based, as written in form.txt: columns 1 to 80, rows 1 to 25.
struct Place {
  int column = 0;
  int row = 0;
};

// A width of 0 means no field, which the layout and last-page checks skip.
struct Field {
  Place at;
  int width = 0;
  int line = 0;
};

struct Question {
  std::string id;
  int line = 0;
  int screen = -1;  // index into the screens, or -1: the last page
  std::string prompt;
  Place prompt_at;
  // The second prompt piece given after "then", empty when none.
  std::string more;
  Place more_at;
  Place input_at;
  // 1 to kFormTextChars; the answer takes this many cells plus one.
  int max_length = 0;
  AnswerKind kind = AnswerKind::kText;
  uint8_t flags = 0;
  // Id of an earlier yes-no question this one depends on, empty when unconditional.
  std::string condition;
  int condition_line = 0;
};

// given stays false until a "last" line names the medium; CheckWhole may copy local's page into
// it.
struct LastPage {
  bool given = false;
  int line = 0;
  int screen = -1;
  Field name, address, handle;
};

struct FileLine {
  std::string text;
  // The id whose answer follows the text, or empty for a plain line.
  std::string question;
  int line = 0;
};

struct ScreenFile {
  std::string name;
  int line = 0;
  Bytes image;  // 4000 bytes, or empty when the file has problems
};

struct Form {
  // Index into screens, -1 until a title line names one.
  int title = -1;
  std::vector<ScreenFile> screens;
  std::vector<Question> questions;
  LastPage last[kFormMedia];
  std::vector<FileLine> file;
  // Questions named on a line with problems: not reported again where named.
  std::vector<std::string> broken;
  std::string name_question, suffix, address, handle;
  int name_line = 0, address_line = 0, handle_line = 0;
  // Used when there is no colours line; each byte gives background then foreground.
  uint8_t prompt_colour = 0x7F, answer_colour = 0x71;
  uint8_t switches = 0;
  Field message;
};

// The text of a source line as code page 437; false with the character that
// has no code there.
bool ToCp437(std::string_view text, std::string* out, std::string* bad) {
  out->clear();
  size_t at = 0;
  while (at < text.size()) {
    uint32_t code_point = 0;
    const size_t n = pc::DecodeUtf8(text.data() + at, text.size() - at, &code_point);
    const int code = n == 0              ? -1
                     : code_point < 0x80 ? static_cast<int>(code_point)
                                         : pc::Cp437FromUnicode(code_point);
    // A failed UTF-8 decode gives -1 and falls under the same test as control characters and 127,
    // so a tab inside quotes is refused too.
    if (code < 32 || code == 127) {
      size_t length = 0;
      *bad = sources::CharacterName(text, at, &length);
      return false;
    }
    out->push_back(static_cast<char>(code));
    // n is the byte count of the decoded character, so a multi-byte character moves at past all
    // its bytes.
    at += n;
  }
  return true;
}

// One line of form.txt cut into words; a quoted text is one word (kept with
// its quotes so that it can be told from a bare word).
bool Words(std::string_view text, std::vector<std::string>* words, std::string* why) {
  // For ask name "Your name:" at 2,3 the words are ask, name, "Your name:" with its quotes, at and
  // 2,3; a quote inside a bare word stays part of that word.
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    if (text[at] == '"') {
      const size_t end = text.find('"', at + 1);
      // An unclosed quote fails the whole line.
      if (end == std::string_view::npos) {
        *why = "a text in quotes has no closing quote";
        return false;
      }
      words->emplace_back(text.substr(at, end - at + 1));
      at = end + 1;
      continue;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    words->emplace_back(text.substr(at, end - at));
    at = end;
  }
  return true;
}

// At most four digits, so the sum cannot overflow; value is written even when outside low to high,
// and false is returned then.
bool Number(const std::string& word, int low, int high, int* value) {
  if (word.empty() || word.size() > 4) return false;
  int v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return v >= low && v <= high;
}

// "12,5" gives column 12 and row 5; a missing comma, an empty side or a value outside 1 to 80 or 1
// to 25 fails.
bool ParsePlace(const std::string& word, Place* place) {
  const size_t comma = word.find(',');
  return comma != std::string::npos && Number(word.substr(0, comma), 1, kColumns, &place->column) &&
         Number(word.substr(comma + 1), 1, kRows, &place->row);
}

// 1 to 32 letters, digits, '_' or '-'.
bool IsId(const std::string& word) {
  if (word.empty() || word.size() > 32) return false;
  for (char c : word) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-')) {
      return false;
    }
  }
  return true;
}

// Turns code page 437 bytes back into UTF-8 inside quotes, for showing a screen's contents in
// messages.
std::string Quote(const std::string& cp437) {
  std::string out = "\"";
  for (unsigned char c : cp437) {
    char buffer[4];
    out.append(buffer, pc::EncodeUtf8(pc::Cp437ToUnicode(c), buffer));
  }
  return out + "\"";
}

class Parser {
 public:
  Parser(const Files& files, Problems* problems) : files_(files), problems_(problems) {}

  Form Parse();

 private:
  // Prefixes kFormFile and the line number, the shape Compile's sort reads back.
  void Fault(int line, const std::string& why) {
    problems_->push_back(std::string(kFormFile) + ":" + std::to_string(line) + ": " + why);
  }
  void Statement(int line, const std::vector<std::string>& w);
  int Screen(int line, const std::string& name);
  void Ask(int line, const std::vector<std::string>& w);
  bool AskOptions(int line, const std::vector<std::string>& w, size_t at, Question* q);
  void Last(int line, const std::vector<std::string>& w);
  void Switches(int line, const std::vector<std::string>& w);
  bool Text(int line, const std::string& word, const char* what, std::string* out);
  bool FieldAt(int line, const std::vector<std::string>& w, size_t at, const char* what,
               Field* field);

  const Files& files_;
  Problems* problems_;
  Form form_;
  bool in_file_ = false;
  int section_ = -2;  // -2 none yet, -1 the last page, else a page's screen
};

// Accepts only a quoted word, strips the quotes and converts to code page 437; the result must be
// 1 to kFormTextChars characters, and each failure is reported once before false is returned.
bool Parser::Text(int line, const std::string& word, const char* what, std::string* out) {
  if (word.size() < 2 || word.front() != '"' || word.back() != '"') {
    Fault(line, std::string(what) + " goes in quotes, as \"What is your handle:\"");
    return false;
  }
  std::string bad;
  if (!ToCp437(std::string_view(word).substr(1, word.size() - 2), out, &bad)) {
    Fault(line, std::string(what) + " has " + bad + ", which a DOS screen cannot show");
    return false;
  }
  if (out->empty() || out->size() > kFormTextChars) {
    Fault(line,
          std::string(what) + " must have 1 to " + std::to_string(kFormTextChars) + " characters");
    return false;
  }
  return true;
}

// Returns the index of the screen called name, loading it on first use; a later mention returns
// the stored index, so a broken file is reported once. A file with problems is still stored with
// an empty image, and -1 comes back only when kFormScreens screens are already stored, after the
// file's own problems were reported.
int Parser::Screen(int line, const std::string& name) {
  for (size_t i = 0; i < form_.screens.size(); ++i) {
    if (form_.screens[i].name == name) return static_cast<int>(i);
  }
  ScreenFile screen{name, line, {}};
  const bool ans = name.size() > 4 && name.compare(name.size() - 4, 4, ".ans") == 0;
  const bool src = name.size() > 7 && name.compare(name.size() - 7, 7, ".screen") == 0;
  const auto found = files_.find(name);
  // Only a bare file name in the folder itself is allowed; name is not empty here, as the words it
  // comes from never are.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name[0] == '.') {
    Fault(line, "the screen " + name + " must be a file in the content folder itself");
  } else if (!ans && !src) {
    Fault(line, "the screen " + name + " must be ANSI art (.ans) or a text screen (.screen)");
  } else if (found == files_.end()) {
    Fault(line, "the screen " + name + " is not in the content folder");
  } else if (ans) {
    const std::string_view bytes(reinterpret_cast<const char*>(found->second.data()),
                                 found->second.size());
    std::vector<std::string> faults;
    if (!formats::ReadAnsi(name, bytes, &screen.image, &faults)) {
      // ReadAnsi's messages are added as they come, without a form.txt line.
      problems_->insert(problems_->end(), faults.begin(), faults.end());
      screen.image.clear();
    }
  } else {
    std::deque<sources::Screen> screens;
    std::deque<sources::ArtBlock> art;
    std::string error;
    const std::string text(found->second.begin(), found->second.end());
    if (!sources::ParseSource(name, text, &screens, &art, &error)) {
      problems_->push_back(error);
    } else if (screens.size() != 1) {
      problems_->push_back(name + ": a form's screen file holds exactly one screen, not " +
                           std::to_string(screens.size()));
    } else {
      screen.image = sources::ImageOf(screens.front());
    }
  }
  if (form_.screens.size() == kFormScreens) {
    Fault(line, "a form has at most " + std::to_string(kFormScreens) + " different screens");
    return -1;
  }
  form_.screens.push_back(screen);
  return static_cast<int>(form_.screens.size() - 1);
}

// The words after a question's length: its kind and settings.
bool Parser::AskOptions(int line, const std::vector<std::string>& w, size_t at, Question* q) {
  bool ok = true;
  for (; at < w.size(); ++at) {
    const std::string& word = w[at];
    if (word == "text")
      q->kind = AnswerKind::kText;
    else if (word == "yes-no")
      q->kind = AnswerKind::kYesNo, q->flags |= kAnswerUpperCase;
    else if (word == "number")
      q->kind = AnswerKind::kNumber;
    else if (word == "email")
      q->kind = AnswerKind::kEmail;
    else if (word == "upper")
      q->flags |= kAnswerUpperCase;
    else if (word == "required")
      q->flags |= kAnswerRequired;
    else if (word == "if" && at + 1 < w.size())
      q->condition = w[++at], q->condition_line = line;
    else {
      const std::string near =
          sources::Nearest(word, {"text", "yes-no", "number", "email", "upper", "required", "if"});
      Fault(line, "\"" + word + "\" is not a kind of answer or a setting of a question" +
                      (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
      ok = false;
    }
  }
  return ok;
}

// Reads ask ID "PROMPT" at C,R [then "MORE" at C,R] answer C,R LENGTH [options], the shortest form
// being seven words. The id goes on the broken list first and comes off only when the question is
// stored, so any early return leaves it there and later mentions of it are not reported as
// unknown.
void Parser::Ask(int line, const std::vector<std::string>& w) {
  if (section_ == -2) {
    Fault(line, "a question comes after the \"page\" or \"last\" line of the screen it is on");
    return;
  }
  Question q;
  q.line = line;
  // -1 places it on the last pages; -3 follows a page line whose screen failed.
  q.screen = section_;
  if (w.size() < 7 || !IsId(w[1])) {
    Fault(line, "write a question as: ask NAME \"PROMPT\" at COLUMN,ROW answer COLUMN,ROW LENGTH");
    return;
  }
  q.id = w[1];
  form_.broken.push_back(q.id);
  bool ok = Text(line, w[2], "the prompt", &q.prompt);
  size_t at = 3;
  auto place = [&](const char* keyword, Place* p, const char* what) {
    if (at + 1 >= w.size() || w[at] != keyword || !ParsePlace(w[at + 1], p)) {
      Fault(line, std::string("\"") + keyword + " COLUMN,ROW\" must give " + what +
                      " (columns 1 to 80, rows 1 to 25)");
      return false;
    }
    at += 2;
    return true;
  };
  // Each check stands before && ok so that it runs, and reports, even after an earlier failure.
  ok = place("at", &q.prompt_at, "where the prompt stands") && ok;
  if (at < w.size() && w[at] == "then") {
    // With no word after then, Text is not called; at still moves past then and its text, so the
    // place check reports what follows.
    ok = at + 1 < w.size() && Text(line, w[at + 1], "the prompt's next piece", &q.more) && ok;
    at += 2;
    ok = place("at", &q.more_at, "where the prompt's next piece stands") && ok;
  }
  // Without the answer's place the length cannot be found, so the line stops here.
  if (!place("answer", &q.input_at, "where the answer starts")) return;
  const auto taken = [&] {
    for (const Question& other : form_.questions) {
      if (other.id == q.id) return true;
    }
    return false;
  }();
  if (at >= w.size() || !Number(w[at], 1, kFormTextChars, &q.max_length)) {
    Fault(line, "the answer's length (after its place) must be 1 to " +
                    std::to_string(kFormTextChars) + " characters");
    return;
  }
  ok = AskOptions(line, w, at + 1, &q) && ok;
  for (const Question& other : form_.questions) {
    if (other.id == q.id) {
      Fault(line,
            "the question name \"" + q.id + "\" is taken by line " + std::to_string(other.line));
      ok = false;
    }
  }
  // The limit is checked last, so a question over the limit still has its own faults reported.
  if (form_.questions.size() == kFormQuestions) {
    Fault(line, "a form has at most " + std::to_string(kFormQuestions) + " questions");
    return;
  }
  if (ok) {
    form_.questions.push_back(q);
    if (!taken) form_.broken.pop_back();
  }
}

// Reads WHAT C,R WIDTH with the keyword itself at w[at]. A field at 60,3 with width 30 would end
// at column 89, so it is refused and its width set to 0, which the later checks treat as no field.
bool Parser::FieldAt(int line, const std::vector<std::string>& w, size_t at, const char* what,
                     Field* field) {
  if (at + 2 >= w.size() || !ParsePlace(w[at + 1], &field->at) ||
      !Number(w[at + 2], 1, kColumns, &field->width)) {
    Fault(line, std::string("\"") + what + " COLUMN,ROW WIDTH\" must give a place on the page " +
                    "and a width of 1 to 80 cells");
    return false;
  }
  field->line = line;
  if (field->at.column + field->width - 1 > kColumns) {
    Fault(line, std::string("the ") + what + " field runs past column 80");
    field->width = 0;
    return false;
  }
  return true;
}

// Reads last MEDIUM FILE followed by keyword, place and width triples, stopping at the first bad
// one. section_ becomes -1 even when the screen fails, so later asks go on the last pages and
// later page lines are refused.
void Parser::Last(int line, const std::vector<std::string>& w) {
  int medium = -1;
  for (int m = 0; m < kFormMedia; ++m) {
    if (w.size() > 1 && w[1] == kMediumNames[m]) medium = m;
  }
  if (medium < 0 || w.size() < 3) {
    Fault(line,
          "write a last page as: last local|caller|web FILE [name C,R W] "
          "[address C,R W] [handle C,R W]");
    return;
  }
  LastPage& page = form_.last[medium];
  if (page.given) {
    Fault(line, std::string("the last page for ") + kMediumWords[medium] +
                    " is given twice (first on line " + std::to_string(page.line) + ")");
    return;
  }
  page.given = true;
  page.line = line;
  page.screen = Screen(line, w[2]);
  section_ = -1;
  for (size_t at = 3; at < w.size(); at += 3) {
    Field* field = w[at] == "name"      ? &page.name
                   : w[at] == "address" ? &page.address
                   : w[at] == "handle"  ? &page.handle
                                        : nullptr;
    if (field == nullptr) {
      Fault(line, "\"" + w[at] + "\" is no field of a last page: name, address or handle");
      return;
    }
    if (!FieldAt(line, w, at, w[at].c_str(), field)) return;
  }
}

// Each known word ORs in its bit, and several lines add to the same set; unknown words are
// reported one by one while the rest are still read.
void Parser::Switches(int line, const std::vector<std::string>& w) {
  for (size_t i = 1; i < w.size(); ++i) {
    const auto& known = SwitchWords();
    bool found = false;
    for (size_t k = 0; k < known.size(); ++k) {
      if (w[i] == known[k]) form_.switches |= static_cast<uint8_t>(1u << k), found = true;
    }
    if (!found) {
      const std::string near = sources::Nearest(w[i], known);
      Fault(line, "\"" + w[i] + "\" is no switch: back, review, long-bars or checks" +
                      (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
    }
  }
}

// Dispatches on the first word; Parse has already taken address lines and '|' lines before calling
// this.
void Parser::Statement(int line, const std::vector<std::string>& w) {
  const std::string& k = w[0];
  if (k == "title" || k == "page") {
    if (w.size() != 2) return Fault(line, "write \"" + k + " FILE\" with one screen file");
    // A title line may come anywhere among the lines.
    const int screen = Screen(line, w[1]);
    if (k == "title") {
      if (form_.title >= 0) return Fault(line, "the form has one title page");
      form_.title = screen;
    } else {
      if (section_ == -1) return Fault(line, "the pages come before the last pages");
      // A failed screen gives -3, so the questions that follow are tied to no screen yet are not
      // refused as coming before any page.
      section_ = screen < 0 ? -3 : screen;
    }
  } else if (k == "ask") {
    Ask(line, w);
  } else if (k == "last") {
    Last(line, w);
  } else if (k == "file-name") {
    if (w.size() != 3)
      return Fault(line,
                   "write \"file-name QUESTION SUFFIX\", as: file-name abbreviation -TRB.APP");
    form_.name_question = w[1];
    form_.suffix = w[2];
    form_.name_line = line;
    // The question and suffix are stored even when the suffix is refused, since name_line also
    // marks that the line was given.
    bool plain = !w[2].empty() && w[2].size() <= kFormSuffixChars;
    for (char c : w[2]) {
      plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.');
    }
    if (!plain) {
      Fault(line, "the file name's ending \"" + w[2] + "\" must be 1 to " +
                      std::to_string(kFormSuffixChars) +
                      " letters, digits, '-', '_' or '.', as -TRB.APP");
    }
  } else if (k == "handle") {
    if (w.size() != 2) return Fault(line, "write \"handle QUESTION\"");
    form_.handle = w[1];
    form_.handle_line = line;
  } else if (k == "colours") {
    int prompt = 0, answer = 0;
    // Exactly two characters read as hex: 7F gives 127, while 7G stops at G and is refused.
    auto hex = [](const std::string& s, int* v) {
      if (s.size() != 2) return false;
      char* end = nullptr;
      *v = static_cast<int>(std::strtol(s.c_str(), &end, 16));
      return *end == '\0';
    };
    if (w.size() != 3 || !hex(w[1], &prompt) || !hex(w[2], &answer)) {
      return Fault(line,
                   "write \"colours PP AA\": the prompt's and the answer's colours as "
                   "two hex digits each (background, then foreground), as 7F 71");
    }
    form_.prompt_colour = static_cast<uint8_t>(prompt);
    form_.answer_colour = static_cast<uint8_t>(answer);
  } else if (k == "message") {
    // Passing 0 makes w[0], the word message itself, the keyword FieldAt expects.
    FieldAt(line, w, 0, "message", &form_.message);
  } else if (k == "switches") {
    Switches(line, w);
  } else if (k == "file") {
    // Only turns on the reading of '|' lines; anything else on this line is ignored.
    in_file_ = true;
  } else {
    const std::string near = sources::Nearest(k, Keywords());
    Fault(line, "\"" + k + "\" is not a line a form knows" +
                    (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
  }
}

// Goes through form.txt line by line, skipping blank lines and those starting with '#'. Address
// lines and application-file lines are taken apart by hand, as their text runs unquoted to the end
// of the line; every other line is cut into words and handed to Statement. Without form.txt it
// reports that and returns the empty form.
Form Parser::Parse() {
  const auto found = files_.find(kFormFile);
  if (found == files_.end()) {
    problems_->push_back(std::string(kFormFile) + ": the content folder has no form.txt");
    return form_;
  }
  const std::string text(found->second.begin(), found->second.end());
  for (const sources::Line& line : sources::SplitLines(text)) {
    const std::string& t = line.text;
    const size_t start = t.find_first_not_of(" \t");
    if (start == std::string::npos || t[start] == '#') continue;
    // Matches address followed by a space or the end of the line; the value starts one character
    // after the word and keeps any further leading spaces, while trailing spaces are dropped.
    if (t.rfind("address", start) == start && (t.size() == start + 7 || t[start + 7] == ' ')) {
      std::string bad, value = t.size() > start + 8 ? t.substr(start + 8) : "";
      while (!value.empty() && value.back() == ' ') value.pop_back();
      form_.address_line = line.number;
      if (!ToCp437(value, &form_.address, &bad)) {
        Fault(line.number, "the address has " + bad + ", which a DOS screen cannot show");
      } else if (form_.address.empty() || form_.address.size() > kFormTextChars) {
        Fault(line.number,
              "the address must have 1 to " + std::to_string(kFormTextChars) + " characters");
      }
      continue;
    }
    if (t[start] == '|') {
      if (!in_file_) {
        Fault(line.number, "a line of the application file comes after the \"file\" line");
        continue;
      }
      // The text lies between the leading '|' and the last one, the question's id after it: |Name:
      // |name gives the text "Name: " and the id name, while |plain| gives a text with no answer.
      const size_t end = t.rfind('|');
      FileLine file_line{"", "", line.number};
      std::string bad;
      // A single '|' means the last one is the leading one.
      if (end == start) {
        Fault(line.number,
              "a line of the application file ends with '|' (then a question's "
              "name, for its answer)");
      } else if (!ToCp437(std::string_view(t).substr(start + 1, end - start - 1), &file_line.text,
                          &bad)) {
        Fault(line.number, "the line has " + bad + ", which the file's code page 437 lacks");
      } else if (file_line.text.size() > kFormLineChars) {
        Fault(line.number,
              "a line of the application file holds at most 80 characters "
              "before its answer");
      } else {
        file_line.question = t.substr(end + 1);
        while (!file_line.question.empty() && file_line.question.back() == ' ') {
          file_line.question.pop_back();
        }
        if (form_.file.size() == kFormFileLines) {
          Fault(line.number, "the application file has at most 80 lines");
        } else {
          form_.file.push_back(file_line);
        }
      }
      continue;
    }
    std::vector<std::string> words;
    std::string why;
    if (!Words(t, &words, &why)) {
      Fault(line.number, why);
      continue;
    }
    Statement(line.number, words);
  }
  return form_;
}

// The cells each text and field takes on a screen, with who owns them, so
// that two that share a cell can be named.
class Layout {
 public:
  Layout(const std::string& screen, Problems* problems) : screen_(screen), problems_(problems) {}

  // Claims width cells of one row from a 1-based place, cut off at column 80. Every cell is
  // checked before any is claimed, so a clash reports the first owner found once and claims
  // nothing; owners are stored with their line for that message.
  void Take(int line, const std::string& what, Place at, int width) {
    for (int c = at.column; c < at.column + width && c <= kColumns; ++c) {
      std::string& owner = cells_[at.row - 1][c - 1];
      if (!owner.empty() && owner != what) {
        problems_->push_back(std::string(kFormFile) + ":" + std::to_string(line) + ": on " +
                             screen_ + ", " + what + " (row " + std::to_string(at.row) +
                             ", columns " + std::to_string(at.column) + " to " +
                             std::to_string(at.column + width - 1) + ") overlaps " + owner);
        return;
      }
    }
    for (int c = at.column; c < at.column + width && c <= kColumns; ++c) {
      cells_[at.row - 1][c - 1] = what + " (line " + std::to_string(line) + ")";
    }
  }

 private:
  std::string screen_;
  Problems* problems_;
  std::string cells_[kRows][kColumns];
};

// A prompt goes where the screen shows that same text, or on blank cells.
void CheckPromptOnImage(const ScreenFile& screen, int line, const std::string& id,
                        const std::string& text, Place at, Problems* problems) {
  // Screens whose file had problems have no image and are not compared.
  if (screen.image.empty()) return;
  std::string shown;
  bool same = true, blank = true;
  for (size_t i = 0; i < text.size() && at.column + static_cast<int>(i) <= kColumns; ++i) {
    // The image holds a character byte then an attribute byte per cell, row by row; row 2, column
    // 3 is cell 82, so its character is byte 164.
    const uint8_t c = screen.image[((at.row - 1) * kColumns + at.column - 1 + i) * 2];
    shown.push_back(static_cast<char>(c));
    same = same && c == static_cast<uint8_t>(text[i]);
    // A zero character counts as blank, as a space does.
    blank = blank && (c == ' ' || c == 0);
  }
  // Accepted when every cell shows the prompt's own character or every cell is blank; a mix of the
  // two is refused as well.
  if (!same && !blank) {
    problems->push_back(std::string(kFormFile) + ":" + std::to_string(line) + ": " + screen.name +
                        " shows " + Quote(shown) + " at row " + std::to_string(at.row) +
                        ", column " + std::to_string(at.column) + ", where the prompt of \"" + id +
                        "\" goes: the screen must show the "
                        "prompt itself there, or leave the place blank");
  }
}

// Linear search by id, -1 when absent; the block stores the index plus one.
int QuestionIndex(const Form& form, const std::string& id) {
  for (size_t i = 0; i < form.questions.size(); ++i) {
    if (form.questions[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Empty for an id from a rejected ask line, which the Fault below then drops, so a broken question
// is reported only where it was written.
std::string UnknownQuestion(const Form& form, const std::string& id) {
  for (const std::string& broken : form.broken) {
    if (broken == id) return "";
  }
  std::vector<std::string> ids;
  for (const Question& q : form.questions) ids.push_back(q.id);
  const std::string near = sources::Nearest(id, ids);
  return "there is no question \"" + id + "\"" +
         (near.empty() ? "" : " (did you mean \"" + near + "\"?)");
}

// Lays out one screen for one use: medium -1 takes only the questions placed on that screen, while
// a medium also adds the last-page questions (screen -1) and that medium's fields. The message
// field is taken on every layout once the checks switch is on.
void LayOutScreen(const Form& form, int screen, int medium, Problems* problems) {
  const ScreenFile& file = form.screens[screen];
  Layout layout(file.name, problems);
  for (const Question& q : form.questions) {
    const bool here = q.screen == screen || (q.screen == -1 && medium >= 0);
    if (!here) continue;
    const std::string who = "\"" + q.id + "\"";
    layout.Take(q.line, "the prompt of " + who, q.prompt_at, static_cast<int>(q.prompt.size()));
    CheckPromptOnImage(file, q.line, q.id, q.prompt, q.prompt_at, problems);
    if (!q.more.empty()) {
      layout.Take(q.line, "the prompt of " + who, q.more_at, static_cast<int>(q.more.size()));
      CheckPromptOnImage(file, q.line, q.id, q.more, q.more_at, problems);
    }
    // The answer is a space and then max_length characters from its column, so its last cell is
    // column + max_length: column 70 with length 11 ends at 81 and is reported.
    if (q.input_at.column + q.max_length > kColumns) {
      problems->push_back(std::string(kFormFile) + ":" + std::to_string(q.line) +
                          ": the answer of " + who + " (a space, then " +
                          std::to_string(q.max_length) + " characters from column " +
                          std::to_string(q.input_at.column) + ") runs past column 80");
    }
    layout.Take(q.line, "the answer of " + who, q.input_at, q.max_length + 1);
  }
  if (medium >= 0) {
    const LastPage& page = form.last[medium];
    const Field* fields[] = {&page.name, &page.address, &page.handle};
    const char* names[] = {"the file name field", "the address field", "the handle field"};
    for (int f = 0; f < 3; ++f) {
      if (fields[f]->width > 0)
        layout.Take(fields[f]->line, names[f], fields[f]->at, fields[f]->width);
    }
  }
  if ((form.switches & kSwitchChecks) != 0 && form.message.width > 0) {
    layout.Take(form.message.line, "the message field", form.message.at, form.message.width);
  }
}

// Unlike Parser::Fault, drops an empty why, which UnknownQuestion returns for questions already
// reported.
void Fault(Problems* problems, int line, const std::string& why) {
  if (why.empty()) return;  // a question with problems of its own
  problems->push_back(std::string(kFormFile) + ":" + std::to_string(line) + ": " + why);
}

// The lines every form needs; caller and web take local's last page when
// they have none of their own (`own` tells which have).
void CheckWhole(Form* form, bool own[kFormMedia], Problems* problems) {
  const auto missing = [&](const char* what) {
    problems->push_back(std::string(kFormFile) + ": the form has no " + what);
  };
  if (form->title < 0) missing("\"title\" line");
  if (!form->last[0].given) missing("\"last local\" line");
  for (int m = 0; m < kFormMedia; ++m) {
    // Copying the whole LastPage, its line and screen included, lets LayOutScreens recognise the
    // copy and CheckLastPages skip it through own.
    own[m] = m == 0 || form->last[m].given;
    if (!own[m]) form->last[m] = form->last[0];
  }
  if (form->name_line == 0) missing("\"file-name\" line");
  if (form->address_line == 0) missing("\"address\" line");
  if (form->file.empty()) missing("\"file\" lines");
  if ((form->switches & kSwitchReview) != 0) {
    int asked_on_pages = 0;
    // Only questions on pages count; those on the last pages (-1) and those after a failed page
    // (-3) do not.
    for (const Question& q : form->questions) asked_on_pages += q.screen >= 0;
    if (asked_on_pages > 20) {
      problems->push_back(std::string(kFormFile) +
                          ": the review page lists at most 20 answers; this form asks " +
                          std::to_string(asked_on_pages) + " before its last page");
    }
  }
}

// Every question named (branches, the file's name, the handle, the file's
// lines) is one the form asks, and a branch follows an earlier yes-no one.
void CheckReferences(const Form& form, Problems* problems) {
  for (size_t i = 0; i < form.questions.size(); ++i) {
    const Question& q = form.questions[i];
    if (q.condition.empty()) continue;
    const int on = QuestionIndex(form, q.condition);
    if (on < 0) {
      Fault(problems, q.line, UnknownQuestion(form, q.condition));
    } else if (on >= static_cast<int>(i)) {
      Fault(problems, q.line,
            "\"" + q.id + "\" can only follow from a question asked before it, not \"" +
                q.condition + "\"");
    } else if (form.questions[on].kind != AnswerKind::kYesNo) {
      Fault(
          problems, q.line,
          "\"" + q.id + "\" follows from \"" + q.condition + "\", which must be a yes-no question");
    }
  }
  if (form.name_line > 0 && QuestionIndex(form, form.name_question) < 0) {
    Fault(problems, form.name_line, UnknownQuestion(form, form.name_question));
  }
  if (form.handle_line > 0 && QuestionIndex(form, form.handle) < 0) {
    Fault(problems, form.handle_line, UnknownQuestion(form, form.handle));
  }
  for (const FileLine& line : form.file) {
    if (!line.question.empty() && QuestionIndex(form, line.question) < 0) {
      Fault(problems, line.line, UnknownQuestion(form, line.question));
    }
  }
}

// What each medium's own last page holds: the whole address, the longest
// file name.
void CheckLastPages(const Form& form, const bool own[kFormMedia], Problems* problems) {
  const int name = form.name_line > 0 ? QuestionIndex(form, form.name_question) : -1;
  for (int m = 0; m < kFormMedia; ++m) {
    const LastPage& page = form.last[m];
    // Only a medium with a last page of its own is checked, and each field only when its width is
    // nonzero.
    if (!page.given || !own[m]) continue;
    const std::string whose = std::string("the last page for ") + kMediumWords[m];
    if (page.address.width > 0 && form.address.size() > static_cast<size_t>(page.address.width)) {
      Fault(problems, form.address_line,
            "the address has " + std::to_string(form.address.size()) + " characters; " + whose +
                " holds " + std::to_string(page.address.width) + " (line " +
                std::to_string(page.address.line) + ")");
    }
    if (name >= 0 && page.name.width > 0) {
      // The longest file name is the answer's length plus the suffix: a length of 8 and -TRB.APP
      // give 16, too many for a width of 12.
      const size_t longest = form.questions[name].max_length + form.suffix.size();
      if (longest > static_cast<size_t>(page.name.width)) {
        Fault(problems, page.name.line,
              whose + " holds " + std::to_string(page.name.width) +
                  " characters of the file name, which may have " + std::to_string(longest));
      }
    }
  }
}

// Each screen once as a page, and once for each last page that shows it.
void LayOutScreens(const Form& form, Problems* problems) {
  for (size_t s = 0; s < form.screens.size(); ++s) {
    bool last = false;
    for (int m = 0; m < kFormMedia; ++m) {
      const LastPage& page = form.last[m];
      bool earlier = false;
      for (int e = 0; e < m; ++e) {
        // A page matching an earlier medium's in both screen and line is a copy from CheckWhole,
        // so the same layout is not reported twice.
        earlier = earlier || (form.last[e].screen == page.screen && form.last[e].line == page.line);
      }
      if (page.given && page.screen == static_cast<int>(s) && !earlier) {
        LayOutScreen(form, static_cast<int>(s), m, problems);
        last = true;
      }
    }
    // A screen that no last page shows is laid out as a plain page only.
    if (!last) LayOutScreen(form, static_cast<int>(s), -1, problems);
  }
}

// CheckWhole must run first: the later checks rely on its copying of local's last page and on own.
void CheckForm(Form* form, Problems* problems) {
  bool own[kFormMedia];
  CheckWhole(form, own, problems);
  CheckReferences(*form, problems);
  CheckLastPages(*form, own, problems);
  LayOutScreens(*form, problems);
}

// Writes a length byte then the text; the field must hold text.size() + 1 bytes, and texts reach
// this only after their length checks.
void Put(uint8_t* out, const std::string& text) {
  out[0] = static_cast<uint8_t>(text.size());
  std::memcpy(out + 1, text.data(), text.size());
}

// Narrows to bytes; columns, rows and widths are at most 80 by the time this runs.
FormField ToField(const Field& field) {
  return {static_cast<uint8_t>(field.at.column), static_cast<uint8_t>(field.at.row),
          static_cast<uint8_t>(field.width)};
}

// Copies the checked form into the block; question references are stored as index plus one so that
// 0 means none, and last-page questions get kFormLastPage as their screen.
void Fill(const Form& form, FormContentBlock* b) {
  // `b` is zero bytes already.
  std::memcpy(b->Magic, kFormMagic, kFormMagicBytes);
  b->Version = kFormBlockVersion;
  b->ScreenCount = static_cast<uint8_t>(form.screens.size());
  b->QuestionCount = static_cast<uint8_t>(form.questions.size());
  b->FileLineCount = static_cast<uint8_t>(form.file.size());
  b->Switches = form.switches;
  // The file-name line is required and its question must exist once no problem is left, so this is
  // at least 1.
  b->NameQuestion = static_cast<uint8_t>(QuestionIndex(form, form.name_question) + 1);
  b->HandleQuestion =
      form.handle.empty() ? 0 : static_cast<uint8_t>(QuestionIndex(form, form.handle) + 1);
  b->PromptAttribute = form.prompt_colour;
  b->AnswerAttribute = form.answer_colour;
  b->TitleScreen = static_cast<uint8_t>(form.title);
  if ((form.switches & kSwitchChecks) != 0) b->Message = ToField(form.message);
  Put(b->NameSuffix, form.suffix);
  Put(b->Address, form.address);
  for (int m = 0; m < kFormMedia; ++m) {
    const LastPage& page = form.last[m];
    b->LastPages[m] = {static_cast<uint8_t>(page.screen), ToField(page.name), ToField(page.address),
                       ToField(page.handle)};
  }
  for (size_t i = 0; i < form.questions.size(); ++i) {
    const Question& q = form.questions[i];
    FormQuestionEntry& e = b->Questions[i];
    e.Screen = q.screen < 0 ? kFormLastPage : static_cast<uint8_t>(q.screen);
    e.Kind = static_cast<uint8_t>(q.kind);
    e.Flags = q.flags;
    e.Condition =
        q.condition.empty() ? 0 : static_cast<uint8_t>(QuestionIndex(form, q.condition) + 1);
    e.PromptColumn = static_cast<uint8_t>(q.prompt_at.column);
    e.PromptRow = static_cast<uint8_t>(q.prompt_at.row);
    e.MoreColumn = static_cast<uint8_t>(q.more_at.column);
    e.MoreRow = static_cast<uint8_t>(q.more_at.row);
    e.InputColumn = static_cast<uint8_t>(q.input_at.column);
    e.InputRow = static_cast<uint8_t>(q.input_at.row);
    e.MaxLength = static_cast<uint8_t>(q.max_length);
    Put(e.Prompt, q.prompt);
    Put(e.More, q.more);
  }
  for (size_t i = 0; i < form.file.size(); ++i) {
    const FileLine& line = form.file[i];
    b->FileLines[i].Question =
        line.question.empty() ? 0 : static_cast<uint8_t>(QuestionIndex(form, line.question) + 1);
    Put(b->FileLines[i].Text, line.text);
  }
  // Every image is full size here, since an empty one stops Fill through the empty entry Compile
  // adds.
  for (size_t s = 0; s < form.screens.size(); ++s) {
    std::memcpy(b->Screens[s], form.screens[s].image.data(), kFormScreenBytes);
  }
}

}  // namespace

// Runs the parser and checks into a private list, then gives back either the sorted problems or
// the filled block, not both.
bool Compile(const Files& files, Bytes* block, Problems* problems) {
  Problems found;
  Parser parser(files, &found);
  Form form = parser.Parse();
  // CheckForm runs whenever form.txt exists; without it the missing file is the only problem, as
  // Parse stops at once.
  if (found.empty() || files.count(kFormFile) > 0) CheckForm(&form, &found);
  for (const ScreenFile& screen : form.screens) {
    // The empty entry makes the compile fail without a second message for that screen.
    if (screen.image.empty()) found.push_back("");  // its problems are listed already
  }
  Problems listed;
  for (const std::string& p : found) {
    if (!p.empty()) listed.push_back(p);
  }
  // In the order of the files' lines: form.txt first, its whole last.
  const auto rank = [](const std::string& p) {
    const size_t colon = p.find(':');
    const std::string file = p.substr(0, colon);
    // The number after the first colon is the line; a message with no number, such as a missing
    // line, ranks 1 << 30 and sorts after its file's numbered ones. kFormFile maps to the empty
    // name so it sorts before every other file, and stable_sort keeps the order of equal ranks.
    const int line = colon + 1 < p.size() && p[colon + 1] >= '0' && p[colon + 1] <= '9'
                         ? std::atoi(p.c_str() + colon + 1)
                         : 1 << 30;
    return std::make_pair(file == kFormFile ? std::string() : file, line);
  };
  std::stable_sort(
      listed.begin(), listed.end(),
      [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  // found, not listed, decides, so empty entries alone still fail the compile.
  if (!found.empty()) {
    problems->insert(problems->end(), listed.begin(), listed.end());
    return false;
  }
  // Zeroed first, as Fill expects, so unused entries and the tails of texts stay zero.
  block->assign(sizeof(FormContentBlock), 0);
  Fill(form, reinterpret_cast<FormContentBlock*>(block->data()));
  return true;
}

// Matches the magic followed by the version byte at every offset where a whole block fits, and
// requires exactly one match.
bool FindBlock(const Bytes& program, size_t* offset, std::string* reason) {
  size_t found = 0, count = 0;
  for (size_t i = 0; i + sizeof(FormContentBlock) <= program.size(); ++i) {
    if (std::memcmp(program.data() + i, kFormMagic, kFormMagicBytes) == 0 &&
        program[i + kFormMagicBytes] == kFormBlockVersion) {
      found = i;
      ++count;
    }
  }
  if (count != 1) {
    *reason = count == 0
                  ? "it holds no form block of version " + std::to_string(kFormBlockVersion) +
                        " (not the kit's form engine, or another version of it)"
                  : "it holds more than one form block";
    return false;
  }
  *offset = found;
  return true;
}

// The size check comes first; the found block is overwritten in a copy, and program itself is left
// unchanged.
bool PatchProgram(const Bytes& program, const Bytes& block, Bytes* out, std::string* reason) {
  size_t offset = 0;
  if (block.size() != sizeof(FormContentBlock)) {
    *reason = "the form block has the wrong size";
    return false;
  }
  if (!FindBlock(program, &offset, reason)) return false;
  *out = program;
  std::memcpy(out->data() + offset, block.data(), block.size());
  return true;
}

}  // namespace form
