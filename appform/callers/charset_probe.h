// Finding what a caller's terminal shows, UTF-8 or code page 437: a
// character of three UTF-8 bytes is written at the line's start and the
// terminal asked where its cursor is. A UTF-8 terminal has moved one
// column, a terminal of bytes (a classic BBS client) three.
#pragma once

#include <string>

namespace callers {

// Carriage return, "─" (U+2500) in UTF-8, then the cursor position asked.
extern const char kCharsetProbe[];
// Takes the line back to blank after the probe or the question.
extern const char kCharsetProbeErase[];
// The one-key question for a terminal that neither names itself nor
// answers the probe: a box drawn in UTF-8, Y if it shows.
extern const char kCharsetQuestion[];
// Whether `key` answers the question: 'y' or 'n' (either case), else 0.
char CharsetAnswer(char key);

// Takes the first whole cursor report (ESC [ row ; column R) out of
// `input`, the bytes the caller sent; true with its column, false (and
// `input` untouched) when there is none yet.
bool TakeCursorReport(std::string& input, int* column);

// Whether a terminal whose cursor answered at `column` after the probe
// shows UTF-8 (it moved one column from the first).
bool ShowsUtf8(int column);

}  // namespace callers
