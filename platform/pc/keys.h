// The PC key table: every key that puts something into the BIOS keyboard
// buffer, with the scan code the keyboard BIOS gives for it (INT 16h
// function 00h, in AH). Backends map their own key codes through it: the
// window by the key's USB usage (SDL's scan codes are those usages), the
// browser by the key's name, the terminal by the constants below. The web
// build writes the names and scan codes into the page's keys.js
// (web/CMakeLists.txt reads the rows as they stand here: one per line).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/devices.h"

namespace pc {

struct KeyRow {
  // The key's name as a browser calls the key at that place
  // (KeyboardEvent.code).
  const char* name;
  // The key's usage on the USB HID keyboard page (0x07).
  uint8_t usb_usage;
  // Set 1, as the BIOS gives it. The gray cursor keys give the codes of
  // their keypad twins, the keypad's Enter and / those of the main keys;
  // F11 and F12 are translated by the BIOS to 85h and 86h.
  uint8_t scan;
};

// clang-format off
inline constexpr KeyRow kKeyTable[] = {
    {"Escape", 0x29, 0x01},
    {"Digit1", 0x1E, 0x02},
    {"Digit2", 0x1F, 0x03},
    {"Digit3", 0x20, 0x04},
    {"Digit4", 0x21, 0x05},
    {"Digit5", 0x22, 0x06},
    {"Digit6", 0x23, 0x07},
    {"Digit7", 0x24, 0x08},
    {"Digit8", 0x25, 0x09},
    {"Digit9", 0x26, 0x0A},
    {"Digit0", 0x27, 0x0B},
    {"Minus", 0x2D, 0x0C},
    {"Equal", 0x2E, 0x0D},
    {"Backspace", 0x2A, 0x0E},
    {"Tab", 0x2B, 0x0F},
    {"KeyQ", 0x14, 0x10},
    {"KeyW", 0x1A, 0x11},
    {"KeyE", 0x08, 0x12},
    {"KeyR", 0x15, 0x13},
    {"KeyT", 0x17, 0x14},
    {"KeyY", 0x1C, 0x15},
    {"KeyU", 0x18, 0x16},
    {"KeyI", 0x0C, 0x17},
    {"KeyO", 0x12, 0x18},
    {"KeyP", 0x13, 0x19},
    {"BracketLeft", 0x2F, 0x1A},
    {"BracketRight", 0x30, 0x1B},
    {"Enter", 0x28, 0x1C},
    {"KeyA", 0x04, 0x1E},
    {"KeyS", 0x16, 0x1F},
    {"KeyD", 0x07, 0x20},
    {"KeyF", 0x09, 0x21},
    {"KeyG", 0x0A, 0x22},
    {"KeyH", 0x0B, 0x23},
    {"KeyJ", 0x0D, 0x24},
    {"KeyK", 0x0E, 0x25},
    {"KeyL", 0x0F, 0x26},
    {"Semicolon", 0x33, 0x27},
    {"Quote", 0x34, 0x28},
    {"Backquote", 0x35, 0x29},
    {"Backslash", 0x31, 0x2B},
    {"KeyZ", 0x1D, 0x2C},
    {"KeyX", 0x1B, 0x2D},
    {"KeyC", 0x06, 0x2E},
    {"KeyV", 0x19, 0x2F},
    {"KeyB", 0x05, 0x30},
    {"KeyN", 0x11, 0x31},
    {"KeyM", 0x10, 0x32},
    {"Comma", 0x36, 0x33},
    {"Period", 0x37, 0x34},
    {"Slash", 0x38, 0x35},
    {"NumpadMultiply", 0x55, 0x37},
    {"Space", 0x2C, 0x39},
    {"F1", 0x3A, 0x3B},
    {"F2", 0x3B, 0x3C},
    {"F3", 0x3C, 0x3D},
    {"F4", 0x3D, 0x3E},
    {"F5", 0x3E, 0x3F},
    {"F6", 0x3F, 0x40},
    {"F7", 0x40, 0x41},
    {"F8", 0x41, 0x42},
    {"F9", 0x42, 0x43},
    {"F10", 0x43, 0x44},
    {"Numpad7", 0x5F, 0x47},
    {"Numpad8", 0x60, 0x48},
    {"Numpad9", 0x61, 0x49},
    {"NumpadSubtract", 0x56, 0x4A},
    {"Numpad4", 0x5C, 0x4B},
    {"Numpad5", 0x5D, 0x4C},
    {"Numpad6", 0x5E, 0x4D},
    {"NumpadAdd", 0x57, 0x4E},
    {"Numpad1", 0x59, 0x4F},
    {"Numpad2", 0x5A, 0x50},
    {"Numpad3", 0x5B, 0x51},
    {"Numpad0", 0x62, 0x52},
    {"NumpadDecimal", 0x63, 0x53},
    {"IntlBackslash", 0x64, 0x56},
    {"F11", 0x44, 0x85},
    {"F12", 0x45, 0x86},
    {"Home", 0x4A, 0x47},
    {"ArrowUp", 0x52, 0x48},
    {"PageUp", 0x4B, 0x49},
    {"ArrowLeft", 0x50, 0x4B},
    {"ArrowRight", 0x4F, 0x4D},
    {"End", 0x4D, 0x4F},
    {"ArrowDown", 0x51, 0x50},
    {"PageDown", 0x4E, 0x51},
    {"Insert", 0x49, 0x52},
    {"Delete", 0x4C, 0x53},
    {"NumpadEnter", 0x58, 0x1C},
    {"NumpadDivide", 0x54, 0x35},
};
// clang-format on

// The scan code of the key named `name`; a name not in the table does not
// compile.
consteval uint8_t ScanOf(std::string_view name) {
  for (const KeyRow& row : kKeyTable) {
    if (name == row.name) return row.scan;
  }
  throw "no such key in the PC key table";
}

// The scan code of the key with USB usage `usage`, 0 for a key the PC has
// not (or one that puts nothing into the buffer, as Shift does).
constexpr uint8_t ScanOfUsbUsage(uint32_t usage) {
  for (const KeyRow& row : kKeyTable) {
    if (usage == row.usb_usage) return row.scan;
  }
  return 0;
}

// The scan codes the programs and the terminal name.
namespace scan {
constexpr uint8_t kEscape = ScanOf("Escape");
constexpr uint8_t kCtrlAt = ScanOf("Digit2");  // Ctrl-@ (Ctrl-2) gives 0 and 3
constexpr uint8_t kShiftTab = ScanOf("Tab");
constexpr uint8_t kSpace = ScanOf("Space");
constexpr uint8_t kF1 = ScanOf("F1");  // F1..F10 are consecutive
constexpr uint8_t kF11 = ScanOf("F11");
constexpr uint8_t kF12 = ScanOf("F12");
constexpr uint8_t kHome = ScanOf("Home");
constexpr uint8_t kUp = ScanOf("ArrowUp");
constexpr uint8_t kPageUp = ScanOf("PageUp");
constexpr uint8_t kLeft = ScanOf("ArrowLeft");
constexpr uint8_t kRight = ScanOf("ArrowRight");
constexpr uint8_t kEnd = ScanOf("End");
constexpr uint8_t kDown = ScanOf("ArrowDown");
constexpr uint8_t kPageDown = ScanOf("PageDown");
constexpr uint8_t kInsert = ScanOf("Insert");
constexpr uint8_t kDelete = ScanOf("Delete");
}  // namespace scan

// The key the scripted runs press to end the intro: the space bar.
constexpr Key kSpaceKey = {' ', scan::kSpace};
// Esc, which closing the window types.
constexpr Key kEscapeKey = {0x1B, scan::kEscape};

}  // namespace pc
