// A form content folder: form.txt (the questions, their pages and branch,
// the last page of each medium, the address, the application file's name
// and lines, the switches) and the screens it names, as text-screen sources
// (.screen) or ANSI art (.ans, code page 437, with or without SAUCE).
// Compiled into the form engine's block (appform/engine/form_content.h) for
// APPFORM.EXE, appform --form and the web page. No file system here: the
// folder comes in as named files, so makeform and its tests share it.
//
// form.txt, one statement a line ('#' starts a comment line):
//   title FILE                 the title page, shown first; any key goes on
//   page FILE                  a page; the questions below it are asked on it
//   ask ID "PROMPT" at C,R [then "MORE" at C,R] answer C,R MAX [KIND] [upper]
//       [required] [if ID]     a question: its prompt (and the prompt's next
//                              piece) where the screen shows it, its answer
//                              field from C,R (one space, then up to MAX
//                              characters); KIND text (default), yes-no,
//                              number or email; asked only after "Y" to the
//                              yes-no question named after "if"
//   last MEDIUM FILE [name C,R W] [address C,R W] [handle C,R W]
//                              the last page for local, caller (door and
//                              telnet) or web (caller and web default to
//                              local's); the questions below it are asked
//                              there; the file's name, the address and the
//                              handle are written in fields of W cells
//   file-name ID SUFFIX        the file is named by ID's answer (upper-cased),
//                              then SUFFIX, such as -TRB.APP
//   address TEXT               where applications go: the rest of the line
//   handle ID                  the question whose answer the handle field shows
//   colours PP AA              the prompt and answer colours (hex attributes)
//   message C,R W              where a refused answer is explained
//   switches WORD...           back, review, long-bars, checks
//   file                       the application file's lines follow, each
//                              |TEXT| or |TEXT|ID (TEXT, then ID's answer)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace form {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;
using Problems = std::vector<std::string>;

constexpr const char* kFormFile = "form.txt";

// Checks every file the form names and compiles the block. False with every
// problem, one line each, "FILE:LINE: reason" or "FILE: reason", in words a
// sysop understands; `block` is then left alone.
bool Compile(const Files& files, Bytes* block, Problems* problems);

// The kit's own form as a content folder (what makeform init writes), and
// its block.
const Files& KitFiles();
const Bytes& KitBlock();

// README.txt for a new form content folder.
std::string ReadmeText();

// Where the block lies in a program: the one place its magic and version
// appear. False with the reason otherwise.
bool FindBlock(const Bytes& program, size_t* offset, std::string* reason);
// `program` with its block replaced by `block`.
bool PatchProgram(const Bytes& program, const Bytes& block, Bytes* out, std::string* reason);

}  // namespace form
