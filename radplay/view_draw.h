// radplay's live view drawn as text: the title and description, order /
// pattern / line / time, nine channel level bars and the pattern lines
// scrolling past the line heard, within 80 columns; or one status line.
// Pure: the terminal session (live_view.h) only writes the rows out.
#pragma once

#include <string>
#include <vector>

#include "radplay/now_playing.h"
#include "radplay/view_model.h"

namespace radplay {

// The smallest terminal that holds the whole view.
constexpr int kViewColumns = 80;
constexpr int kViewMinRows = 20;

// The full view as `rows` lines of at most 80 columns (UTF-8; with SGR
// colour codes when `colour`). The title's control characters are shown
// escaped (support/printable.h).
std::vector<std::string> RenderView(const NowPlaying& song, const std::string& title,
                                    const ViewState& state, int rows, bool colour);

// The one-line form: "order   3  pattern  2  line 17  0:23.4", then the
// listener's settings when they are not the defaults.
std::string StatusLine(const ViewState& state);

}  // namespace radplay
