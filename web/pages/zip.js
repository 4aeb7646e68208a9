// A store-only ZIP writer: files kept as they are (no compression), with
// their CRC-32s, a fixed timestamp (1980-01-01 00:00, the format's first
// day) so the same files always give the same archive bytes.
'use strict';

const KitZip = (() => {
  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }

  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  const kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
  const kDosTime = 0;

  // files: [{name, data: Uint8Array}] in archive order; names use '/'.
  // Returns the archive as a Uint8Array.
  function store(files) {
    const encoder = new TextEncoder();
    const entries = files.map((f) => ({name: encoder.encode(f.name), data: f.data, crc: crc32(f.data)}));
    let size = 22;
    for (const e of entries) size += 30 + e.name.length + e.data.length + 46 + e.name.length;
    if (entries.length > 0xFFFF || size > 0xFFFFFFFF) throw new Error('too large for a ZIP file');
    const out = new Uint8Array(size);
    const view = new DataView(out.buffer);
    let at = 0;
    const u16 = (v) => { view.setUint16(at, v, true); at += 2; };
    const u32 = (v) => { view.setUint32(at, v, true); at += 4; };
    const bytes = (b) => { out.set(b, at); at += b.length; };
    // Fields shared by a local header and its central directory entry:
    // version needed 2.0, no flags, method 0 (stored), time, date, CRC,
    // both sizes, name length.
    const common = (e) => {
      u16(20); u16(0); u16(0); u16(kDosTime); u16(kDosDate);
      u32(e.crc); u32(e.data.length); u32(e.data.length); u16(e.name.length);
    };
    for (const e of entries) {
      e.offset = at;
      u32(0x04034B50);
      common(e);
      u16(0);  // extra field length
      bytes(e.name);
      bytes(e.data);
    }
    const directory = at;
    for (const e of entries) {
      u32(0x02014B50);
      u16(20);  // made by: version 2.0, MS-DOS attributes
      common(e);
      u16(0); u16(0); u16(0); u16(0);  // extra, comment, disk, internal attributes
      u32(0);  // external attributes
      u32(e.offset);
      bytes(e.name);
    }
    const directorySize = at - directory;
    u32(0x06054B50);
    u16(0); u16(0);  // this disk, the directory's disk
    u16(entries.length); u16(entries.length);
    u32(directorySize); u32(directory);
    u16(0);  // comment length
    return out;
  }

  return {store, crc32};
})();
