// The page's keyboard as the PC's keyboard BIOS gives it, the way the
// terminal console maps a terminal's keys: a character in code page 437
// (through the module's table), Ctrl with a letter as its control code,
// Enter, Backspace, Tab and Esc as their ASCII codes, and the cursor and
// function keys as extended keys (0, then the scan code).
'use strict';

const kPcControlKeys = {Enter: 13, Backspace: 8, Tab: 9, Escape: 27};
// The PC key table (platform/pc/keys.h): each key's scan code by the name a
// browser gives the key's place; the build fills it in.
const kPcScanCodes = {@KIT_PC_SCAN_CODES@};
// The keys without a character, whose name (KeyboardEvent.key) is also
// their place's: the cursor and function keys, extended keys on the PC.
// Every other key of the table has a one-character KeyboardEvent.key.
function pcExtendedScan(key) {
  return Object.hasOwn(kPcScanCodes, key) ? kPcScanCodes[key] : 0;
}

// The space bar, as the intro's pages give any key or tap: its character
// and its scan code.
function sendPcSpace(module) {
  module._web_key(32, kPcScanCodes.Space);
}

// Hands a keydown event's key to `module`; returns true when the PC has a
// key for it.
function sendPcKey(module, event) {
  const key = event.key;
  if (key === 'Tab' && event.shiftKey) {
    module._web_key(0, kPcScanCodes.Tab);
  } else if (key in kPcControlKeys) {
    module._web_key(kPcControlKeys[key], 0);
  } else if (pcExtendedScan(key)) {
    module._web_key(0, pcExtendedScan(key));
  } else if ([...key].length === 1) {
    const codePoint = key.codePointAt(0);
    if (event.ctrlKey && !event.altKey) {
      if (/^[a-zA-Z]$/.test(key)) {
        module._web_key(codePoint & 0x1F, 0);
      } else if (key === '@' || key === ' ' || key === '2') {
        module._web_key(0, kPcScanCodes.Digit2);  // Ctrl-@ is Ctrl-2: 0 and its scan code
      } else {
        return false;
      }
    } else if (event.altKey || event.metaKey) {
      return false;
    } else {
      module._web_key_char(codePoint);
    }
  } else {
    return false;
  }
  return true;
}
