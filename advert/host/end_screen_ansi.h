// The end screen as ANSI art for a bulletin board (content/formats/ansi_art.h): an
// 80x25 CP437 ANSI file with a SAUCE record, which boards show as a logon
// screen or a bulletin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The end screen `image` (an 80x25 text screen) as an ANSI file, its SAUCE
// record with `title` and `group` and no date (the same screen gives the
// same file on every day).
std::string EndScreenAnsi(const uint8_t* image, const std::string& title, const std::string& group);

// advert --ansi FILE: the intro's end screen written to `path`, never over
// one of `inputs`. Returns the exit code: 0, or 1 with a message when the
// file could not be written.
int WriteEndScreenAnsi(const std::string& path, const char* program,
                       const std::vector<std::string>& inputs = {});
