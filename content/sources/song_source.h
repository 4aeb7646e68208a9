// The song notation of radsong (described at the top of
// advert/assets/song.txt), compiled into a RAD version 1.0 module. Shared by
// radsong and the advert maker; reads no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sources {

// Compiles a song's text. On success `module` holds the module (padded to
// the song's 'size' when it gives one) and `data_bytes` the bytes before
// the padding. On a fault: false, the source line at fault in `line` (0 when
// the fault is the song as a whole) and the reason in `reason`.
bool CompileSong(const std::string& text, std::vector<uint8_t>* module, size_t* data_bytes,
                 int* line, std::string* reason);

}  // namespace sources
