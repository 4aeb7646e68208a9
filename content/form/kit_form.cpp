// The kit's own form content and the README of a form content folder.
#include "content/form/form_source.h"

namespace form {

// KitBlock compiles KitFiles once, on the first call, into a function-local static, and every
// later call returns that same block. The problems Compile finds are dropped: Compile leaves `b`
// alone when it fails, so a kit form with a problem would give an empty block rather than an error
// here.
const Bytes& KitBlock() {
  static const Bytes block = [] {
    Bytes b;
    Problems problems;
    // The kit's own content is compiled with no one to show the problems to, so the list is local
    // and thrown away.
    Compile(KitFiles(), &b, &problems);
    return b;
  }();
  return block;
}

// ReadmeText returns the README as one literal. It describes the statements form_source.h lists
// for form.txt, with NAME for ID and LENGTH for MAX, and adds the makeform commands and the limits
// a sysop must keep.
std::string ReadmeText() {
  // Each line ends in CR LF, the DOS line end, so the text keeps its line breaks when it is read
  // on DOS as well.
  return "A form content folder for makeform, the maker of the TRB application form.\r\n"
         "\r\n"
         "  makeform check .             every problem, as FILE:LINE: reason\r\n"
         "  makeform preview .           the form with this content, in this terminal\r\n"
         "  makeform build . --out OUT   OUT/APPFORM.EXE (DOS), OUT/FORM.BIN (for\r\n"
         "                               appform --form, locally, as a door or a\r\n"
         "                               telnet service)\r\n"
         "\r\n"
         "form.txt holds the questions and where they stand; the screens are\r\n"
         "text-screen sources (.screen) or ANSI art (.ans, 80x25, code page 437,\r\n"
         "with or without SAUCE) that any ANSI editor opens. Lines of form.txt:\r\n"
         "\r\n"
         "  title FILE                  the title page; any key goes on\r\n"
         "  page FILE                   a page; the questions below it are asked on it\r\n"
         "  ask NAME \"PROMPT\" at C,R [then \"MORE\" at C,R] answer C,R LENGTH\r\n"
         "      [text|yes-no|number|email] [upper] [required] [if NAME]\r\n"
         "                              a question: the prompt where the screen shows\r\n"
         "                              it (or on blank cells), the answer field from\r\n"
         "                              column C of row R: a space, then up to LENGTH\r\n"
         "                              characters; \"if NAME\" asks it only after Y\r\n"
         "                              to the yes-no question NAME\r\n"
         "  last local|caller|web FILE [name C,R W] [address C,R W] [handle C,R W]\r\n"
         "                              the last page for a run on this PC or in DOS,\r\n"
         "                              for a board's callers (door, telnet), for the\r\n"
         "                              web page; caller and web default to local's.\r\n"
         "                              The questions below it are asked there; then\r\n"
         "                              the file's name, the address and the handle\r\n"
         "                              are written in fields of W cells\r\n"
         "  file-name NAME -TAG.APP     the file is NAME's answer, upper-cased, then\r\n"
         "                              this ending\r\n"
         "  address TEXT                where applications go (as long as the last\r\n"
         "                              pages' address fields hold)\r\n"
         "  handle NAME                 the answer the handle field shows\r\n"
         "  colours 7F 71               prompt and answer colours: background and\r\n"
         "                              foreground as hex digits\r\n"
         "  switches back review long-bars checks\r\n"
         "                              back: Up or Shift-Tab goes back a question;\r\n"
         "                              review: a page of all answers, any of them\r\n"
         "                              changed, before the last page; long-bars:\r\n"
         "                              each answer's field drawn its full length;\r\n"
         "                              checks: required answers, numbers, e-mail\r\n"
         "                              addresses and Y/N checked, the reason shown\r\n"
         "                              in the message field\r\n"
         "  message C,R W               where a refused answer is explained\r\n"
         "  file                        the application file's lines follow:\r\n"
         "  |TEXT|                      a line as it stands (bars only delimit)\r\n"
         "  |TEXT|NAME                  TEXT, then NAME's answer\r\n"
         "\r\n"
         "Up to 8 screens, 32 questions and 80 file lines; a prompt or address has\r\n"
         "up to 78 characters. Prompts, answer fields and the last page's fields\r\n"
         "must not share a cell.\r\n";
}

}  // namespace form
