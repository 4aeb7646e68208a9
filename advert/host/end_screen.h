// The text screen a program leaves, as a PNG picture: what the window shows
// in its first frame of text, 80 x 28 cells of 8 x 14 (640 x 392), or
// stretched to 640 x 480 as the monitor shows it (aspect.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/devices.h"
#include "support/output/output_file.h"

// Writes the picture of `video`'s text in the colours of `dac` (the DAC's
// 6-bit entries) into `out`, which the caller commits. Returns false with a
// one-line message on a failed write.
bool WriteEndScreen(support::OutputFile* out, const pc::Video& video, const uint8_t* dac,
                    bool stretch, std::string* error);
