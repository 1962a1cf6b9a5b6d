// The UI's own spreadsheet writer: an Office Open XML workbook in an
// uncompressed ZIP, right to left, with a money format of three decimals.
// A fixed ZIP date makes the same content give the same bytes.

export type Cell = number | string | null | undefined;

export type Sheet = {
  name: string;
  rows: Cell[][];
  /** Row 0 is a header row unless false. */
  header?: boolean;
  boldRows?: number[];
  moneyCols?: number[];
  widths?: number[];
};

export const XLSX_MIME = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

const encoder = new TextEncoder();

// Slicing-by-8: eight tables let the checksum take eight bytes a step, which
// matters for a stored workbook of a hundred megabytes.
let crcTables: Int32Array | null = null;

function tables(): Int32Array {
  if (crcTables) return crcTables;
  const t = new Int32Array(256 * 8);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  for (let n = 0; n < 256; n++) for (let k = 1; k < 8; k++) t[k * 256 + n] = (t[(k - 1) * 256 + n] >>> 8) ^ t[t[(k - 1) * 256 + n] & 0xff];
  crcTables = t;
  return t;
}

// Eight bytes a step as two 32-bit words read straight from the buffer where
// the platform is little-endian (every one we run on), byte by byte elsewhere.
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

// The running register (before the final inversion) carried over `bytes`.
function crcUpdate(crc: number, bytes: Uint8Array): number {
  const t = tables();
  const n = bytes.length;
  let c = crc | 0;
  let i = 0;
  if (LITTLE_ENDIAN && n >= 16) {
    for (; ((bytes.byteOffset + i) & 3) !== 0; i++) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    const words = new Int32Array(bytes.buffer, bytes.byteOffset + i, ((n - i) >>> 3) * 2);
    for (let j = 0; j < words.length; j += 2) {
      const lo = c ^ words[j];
      const hi = words[j + 1];
      c =
        t[1792 + (lo & 0xff)] ^ t[1536 + ((lo >>> 8) & 0xff)] ^ t[1280 + ((lo >>> 16) & 0xff)] ^ t[1024 + (lo >>> 24)] ^
        t[768 + (hi & 0xff)] ^ t[512 + ((hi >>> 8) & 0xff)] ^ t[256 + ((hi >>> 16) & 0xff)] ^ t[hi >>> 24];
    }
    i += words.length * 4;
  } else {
    for (const stop = n - 7; i < stop; i += 8) {
      const lo = c ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
      const hi = bytes[i + 4] | (bytes[i + 5] << 8) | (bytes[i + 6] << 16) | (bytes[i + 7] << 24);
      c =
        t[1792 + (lo & 0xff)] ^ t[1536 + ((lo >>> 8) & 0xff)] ^ t[1280 + ((lo >>> 16) & 0xff)] ^ t[1024 + (lo >>> 24)] ^
        t[768 + (hi & 0xff)] ^ t[512 + ((hi >>> 8) & 0xff)] ^ t[256 + ((hi >>> 16) & 0xff)] ^ t[hi >>> 24];
    }
  }
  for (; i < n; i++) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return c;
}

export function crc32(bytes: Uint8Array): number {
  return (crcUpdate(-1, bytes) ^ -1) >>> 0;
}

/** 0 → A, 25 → Z, 26 → AA (bijective base 26). */
export function colName(index: number): string {
  let n = index + 1;
  let out = "";
  while (n > 0) {
    const r = (n - 1) % 26;
    out = String.fromCharCode(65 + r) + out;
    n = Math.floor((n - 1) / 26);
  }
  return out;
}

export function sheetNames(names: string[]): string[] {
  const used = new Set<string>();
  return names.map((raw, i) => {
    let base = raw.replace(/[[\]:*?/\\]/g, " ").replace(/\s+/g, " ").trim();
    if (!base) base = "Sheet" + (i + 1);
    base = [...base].slice(0, 31).join("");
    let name = base;
    for (let k = 2; used.has(name.toLowerCase()); k++) {
      const suffix = " " + k;
      name = [...base].slice(0, 31 - suffix.length).join("") + suffix;
    }
    used.add(name.toLowerCase());
    return name;
  });
}

export type ZipEntry = { name: string; data: Uint8Array };

const BLOCK = 1 << 22;

// The archive as it is written: sheet XML goes into the block as UTF-8 and is
// checksummed there, so a big sheet never exists as one string, nor as bytes
// copied from entry to archive. The first block is sized to the archive when
// its size is known or foretold; more blocks, if any, are joined at the end.
class ZipWriter {
  /** The current block; sheet writers fill it from `at` after `room`. */
  buf: Uint8Array;
  at = 0;
  private blocks: Uint8Array[] = [];
  private done = 0; // bytes in earlier blocks
  private central: Uint8Array[] = [];
  private count = 0;
  // The open entry: its header's place, name, offset, data start and checksum so far.
  private header: DataView | null = null;
  private name = new Uint8Array(0);
  private offset = 0;
  private dataStart = 0;
  private crc = -1;
  private summed = 0; // where in `buf` the checksum has got to

  /** `expected`: the archive's likely size, the first block's. */
  constructor(expected = 0) {
    this.buf = new Uint8Array(expected);
  }

  /** Bytes written so far. */
  get size(): number {
    return this.done + this.at;
  }

  private sum(): void {
    if (this.header && this.summed < this.at) this.crc = crcUpdate(this.crc, this.buf.subarray(this.summed, this.at));
    this.summed = this.at;
  }

  /** Room for `bytes` more at `at`: a new block when the current one is short. */
  room(bytes: number): void {
    if (this.buf.length - this.at >= bytes) return;
    this.sum();
    if (this.at) this.blocks.push(this.buf.subarray(0, this.at));
    this.done += this.at;
    this.buf = new Uint8Array(Math.max(BLOCK, bytes));
    this.at = 0;
    this.summed = 0;
  }

  private put(bytes: Uint8Array): void {
    this.room(bytes.length);
    this.buf.set(bytes, this.at);
    this.at += bytes.length;
  }

  begin(name: string): void {
    this.name = encoder.encode(name);
    this.offset = this.size;
    this.room(30 + this.name.length);
    const header = new DataView(this.buf.buffer, this.buf.byteOffset + this.at, 30);
    this.at += 30;
    this.put(this.name);
    this.header = header;
    this.dataStart = this.size;
    this.summed = this.at;
    this.crc = -1;
  }

  text(s: string): void {
    this.room(s.length * 3);
    this.at += encoder.encodeInto(s, this.buf.subarray(this.at)).written;
  }

  bytes(data: Uint8Array): void {
    this.put(data);
  }

  end(): void {
    this.sum();
    const DATE = 0x5c21;
    const crc = (this.crc ^ -1) >>> 0;
    const size = this.size - this.dataStart;
    const local = this.header!;
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);
    local.setUint16(8, 0, true);
    local.setUint16(10, 0, true);
    local.setUint16(12, DATE, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);
    local.setUint32(22, size, true);
    local.setUint16(26, this.name.length, true);
    local.setUint16(28, 0, true);
    const dir = new DataView(new ArrayBuffer(46));
    dir.setUint32(0, 0x02014b50, true);
    dir.setUint16(4, 20, true);
    dir.setUint16(6, 20, true);
    dir.setUint16(8, 0x0800, true);
    dir.setUint16(10, 0, true);
    dir.setUint16(12, 0, true);
    dir.setUint16(14, DATE, true);
    dir.setUint32(16, crc, true);
    dir.setUint32(20, size, true);
    dir.setUint32(24, size, true);
    dir.setUint16(28, this.name.length, true);
    dir.setUint32(42, this.offset, true);
    this.central.push(new Uint8Array(dir.buffer), this.name);
    this.count++;
    this.header = null;
  }

  finish(): Uint8Array {
    const dirOffset = this.size;
    for (const p of this.central) this.put(p);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, this.count, true);
    end.setUint16(10, this.count, true);
    end.setUint32(12, this.size - dirOffset, true);
    end.setUint32(16, dirOffset, true);
    this.put(new Uint8Array(end.buffer));
    this.blocks.push(this.buf.subarray(0, this.at));
    if (this.blocks.length === 1) return this.blocks[0];
    const out = new Uint8Array(this.size);
    let at = 0;
    for (const b of this.blocks) {
      out.set(b, at);
      at += b.length;
    }
    return out;
  }
}

export function zip(entries: ZipEntry[]): Uint8Array {
  // Headers and names (UTF-8, at most 3 bytes a unit) of both directories, the data and the end record.
  const w = new ZipWriter(entries.reduce((n, e) => n + 76 + e.name.length * 6 + e.data.length, 22));
  for (const e of entries) {
    w.begin(e.name);
    w.bytes(e.data);
    w.end();
  }
  return w.finish();
}

const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;

// Most cell texts need no escaping: one test skips the five replacements.
const NEEDS_ESCAPE = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF&<>"]/;

function escapeXml(text: string): string {
  if (!NEEDS_ESCAPE.test(text)) return text;
  return text.replace(CONTROL, "").replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function cellText(c: Cell): string {
  if (typeof c === "number") return Number.isFinite(c) ? String(c) : "";
  return c == null ? "" : String(c);
}

const SURROGATE = /[\uD800-\uDFFF]/;

// Characters as the width counts them; the spread only when a pair is present.
function codePoints(t: string): number {
  return SURROGATE.test(t) ? [...t].length : t.length;
}

function columnWidths(sheet: Sheet): number[] {
  if (sheet.widths) return sheet.widths;
  const w: number[] = [];
  for (const row of sheet.rows)
    row.forEach((c, i) => {
      const t = cellText(c);
      if (!t) return;
      w[i] = Math.max(w[i] ?? 8, Math.min(60, codePoints(t) + 2));
    });
  return Array.from({ length: w.length }, (_, i) => w[i] ?? 8);
}

// A sheet is written byte by byte into the archive's block: its markup and
// most of its texts are ASCII, and the rest (Arabic names and labels, repeated
// on every row) are escaped and encoded once per workbook.
type TextCache = Map<string, Uint8Array>;
const CACHED_TEXTS = 50_000;

const ascii = (s: string) => encoder.encode(s);
const ROW_OPEN = ascii('<row r="');
const ROW_CLOSE = ascii("</row>");
const TAG_END = ascii('">');
const CELL_OPEN = ascii('<c r="');
const NUMBER = ascii('"><v>');
const NUMBER_MONEY = ascii('" s="2"><v>');
const NUMBER_BOLD = ascii('" s="3"><v>');
const NUMBER_CLOSE = ascii("</v></c>");
const EMPTY_BOLD = ascii('" s="1"/>');
const TEXT = ascii('" t="inlineStr"><is><t xml:space="preserve">');
const TEXT_BOLD = ascii('" t="inlineStr" s="1"><is><t xml:space="preserve">');
const TEXT_CLOSE = ascii("</t></is></c>");

function putBytes(buf: Uint8Array, at: number, b: Uint8Array): number {
  const n = b.length;
  if (n > 16) {
    buf.set(b, at);
    return at + n;
  }
  for (let k = 0; k < n; k++) buf[at + k] = b[k];
  return at + n;
}

// An ASCII text (numbers, references) as its bytes.
function putAscii(buf: Uint8Array, at: number, s: string): number {
  for (let k = 0; k < s.length; k++) buf[at + k] = s.charCodeAt(k);
  return at + s.length;
}

// A number as String() writes it. Amounts of whole fils (and counts) below
// 10^11 are written digit by digit: their shortest form has at most three
// decimals, since doubles there lie far closer together than 0.001.
function putNumber(buf: Uint8Array, at: number, c: number): number {
  if (!(c > -1e11 && c < 1e11)) return putAscii(buf, at, String(c));
  const m = Math.round(c * 1000);
  if (m / 1000 !== c) return putAscii(buf, at, String(c));
  let v = m;
  if (v < 0) {
    buf[at++] = 0x2d;
    v = -v;
  }
  const whole = Math.floor(v / 1000);
  const frac = v - whole * 1000;
  let digits = 1;
  for (let x = whole; x >= 10; x = Math.floor(x / 10)) digits++;
  for (let p = at + digits - 1, x = whole; p >= at; p--, x = Math.floor(x / 10)) buf[p] = 0x30 + (x % 10);
  at += digits;
  if (frac === 0) return at;
  buf[at++] = 0x2e;
  buf[at++] = 0x30 + Math.floor(frac / 100);
  const rest = frac % 100;
  if (rest === 0) return at;
  buf[at++] = 0x30 + Math.floor(rest / 10);
  if (rest % 10) buf[at++] = 0x30 + (rest % 10);
  return at;
}

// A cell text escaped, as UTF-8; printable ASCII without & < > " is copied as it is.
function putText(buf: Uint8Array, at: number, s: string, cache: TextCache): number {
  const n = s.length;
  let k = 0;
  for (; k < n; k++) {
    const ch = s.charCodeAt(k);
    if (ch >= 0x7f || ch < 0x20 || ch === 0x26 || ch === 0x3c || ch === 0x3e || ch === 0x22) break;
    buf[at + k] = ch;
  }
  if (k === n) return at + n;
  let bytes = cache.get(s);
  if (bytes === undefined) {
    bytes = encoder.encode(escapeXml(s));
    if (cache.size < CACHED_TEXTS) cache.set(s, bytes);
  }
  return putBytes(buf, at, bytes);
}

/** `numbers`: each row's own index in the sheet when `sheet` holds a sample of its rows. */
function writeSheet(w: ZipWriter, sheet: Sheet, cache: TextCache, numbers?: number[]): void {
  const header = sheet.header !== false;
  const bold = new Set(sheet.boldRows ?? []);
  const money = new Set(sheet.moneyCols ?? []);
  const widths = columnWidths(sheet);
  let head =
    XML_HEAD +
    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
    '<sheetViews><sheetView workbookViewId="0" rightToLeft="1"/></sheetViews>';
  if (widths.length) {
    head += "<cols>";
    widths.forEach((width, i) => (head += `<col min="${i + 1}" max="${i + 1}" width="${width}" customWidth="1"/>`));
    head += "</cols>";
  }
  w.text(head + "<sheetData>");
  // Column letters once per sheet, and each column's money flag, not once per cell.
  const letters: string[] = [];
  const isMoney: boolean[] = [];
  const rows = sheet.rows;
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r];
    if (!row) continue; // a hole in the rows, which writes no row
    const isBold = bold.has(r);
    const strong = isBold || (header && r === 0);
    const num = String((numbers ? numbers[r] : r) + 1);
    w.room(32);
    let buf = w.buf;
    let at = putBytes(buf, w.at, ROW_OPEN);
    at = putAscii(buf, at, num);
    at = putBytes(buf, at, TAG_END);
    for (let i = 0; i < row.length; i++) {
      const c = row[i];
      if (letters.length <= i) for (let k = letters.length; k <= i; k++) (letters[k] = colName(k)), (isMoney[k] = money.has(k));
      let text: string;
      if (typeof c === "number") {
        if (!Number.isFinite(c)) continue;
        text = "";
      } else if (c == null || c === "") {
        // A hole in a sparse row is no cell at all, as elsewhere.
        if (!isBold || !(i in row)) continue;
        text = "";
      } else text = typeof c === "string" ? c : String(c);
      // At most six bytes per UTF-16 unit once escaped (a quote), plus the markup.
      if (buf.length - at < 96 + text.length * 6) {
        w.at = at;
        w.room(96 + text.length * 6);
        buf = w.buf;
        at = w.at;
      }
      at = putBytes(buf, at, CELL_OPEN);
      at = putAscii(buf, at, letters[i]);
      at = putAscii(buf, at, num);
      if (typeof c === "number") {
        at = putBytes(buf, at, strong ? NUMBER_BOLD : Number.isInteger(c) && !isMoney[i] ? NUMBER : NUMBER_MONEY);
        at = putNumber(buf, at, c);
        at = putBytes(buf, at, NUMBER_CLOSE);
      } else if (c == null || c === "") {
        at = putBytes(buf, at, EMPTY_BOLD);
      } else {
        at = putBytes(buf, at, strong ? TEXT_BOLD : TEXT);
        at = putText(buf, at, text, cache);
        at = putBytes(buf, at, TEXT_CLOSE);
      }
    }
    if (buf.length - at < 8) {
      w.at = at;
      w.room(8);
      buf = w.buf;
      at = w.at;
    }
    w.at = putBytes(buf, at, ROW_CLOSE);
  }
  w.text("</sheetData></worksheet>");
}

const STYLES =
  XML_HEAD +
  '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
  '<numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.000"/></numFmts>' +
  '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>' +
  '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>' +
  '<fill><patternFill patternType="solid"><fgColor rgb="FFF3F4F6"/><bgColor indexed="64"/></patternFill></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  '<cellXfs count="4">' +
  '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
  '<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/>' +
  '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>' +
  '<xf numFmtId="164" fontId="1" fillId="2" borderId="0" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="1"/>' +
  "</cellXfs>" +
  // The Normal cell style: readers fall back to their own defaults without it.
  '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>' +
  "</styleSheet>";

const SAMPLE_ROWS = 64;

// The sheets' size from up to 64 rows of each, spread over it, written as
// they will be (with their own row numbers) and scaled to the whole, plus a
// margin: the archive then fits one block, allocated once and never copied.
// A sheet of rows far longer than the sample only spills into more blocks.
function expectedSheetBytes(sheets: Sheet[], cache: TextCache): number {
  let total = 0;
  for (const sheet of sheets) {
    const n = sheet.rows.length;
    const step = Math.max(1, Math.ceil(n / SAMPLE_ROWS));
    const rows: Cell[][] = [];
    const numbers: number[] = [];
    for (let r = 0; r < n; r += step) {
      rows.push(sheet.rows[r]);
      numbers.push(r);
    }
    const written = (sample: Cell[][]) => {
      const probe = new ZipWriter(1 << 16);
      writeSheet(probe, { ...sheet, rows: sample, boldRows: [] }, cache, numbers);
      return probe.size;
    };
    const head = written([]);
    total += head + (rows.length ? ((written(rows) - head) / rows.length) * n * 1.05 : 0);
  }
  return Math.ceil(total) + 4096;
}

export function buildXlsx(input: Sheet[]): Uint8Array {
  const sheets = input.length ? input : [{ name: "Sheet1", rows: [] }];
  const names = sheetNames(sheets.map((s) => s.name));
  const n = sheets.length;
  const overrides = sheets
    .map((_, i) => `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>`)
    .join("");
  const parts: { name: string; xml: string }[] = [
    {
      name: "[Content_Types].xml",
      xml:
        XML_HEAD +
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
          '<Default Extension="xml" ContentType="application/xml"/>' +
          '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
          '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
          overrides +
          "</Types>",
    },
    {
      name: "_rels/.rels",
      xml:
        XML_HEAD +
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
          '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>' +
          "</Relationships>",
    },
    {
      name: "xl/workbook.xml",
      xml:
        XML_HEAD +
          '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
          // Right to left is each sheet's view: a workbook view has no such attribute, and strict readers refuse one.
          "<bookViews><workbookView/></bookViews><sheets>" +
          names.map((name, i) => `<sheet name="${escapeXml(name)}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join("") +
          "</sheets></workbook>",
    },
    {
      name: "xl/_rels/workbook.xml.rels",
      xml:
        XML_HEAD +
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
          sheets
            .map((_, i) => `<Relationship Id="rId${i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`)
            .join("") +
          `<Relationship Id="rId${n + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>` +
          "</Relationships>",
    },
    { name: "xl/styles.xml", xml: STYLES },
  ];
  const cache: TextCache = new Map();
  const w = new ZipWriter(parts.reduce((n, p) => n + 200 + p.xml.length * 3, 0) + expectedSheetBytes(sheets, cache));
  for (const p of parts) {
    w.begin(p.name);
    w.text(p.xml);
    w.end();
  }
  sheets.forEach((s, i) => {
    w.begin(`xl/worksheets/sheet${i + 1}.xml`);
    writeSheet(w, s, cache);
    w.end();
  });
  return w.finish();
}

export function downloadXlsx(fileName: string, sheets: Sheet[]): void {
  const bytes = buildXlsx(sheets);
  const blob = new Blob([bytes as BlobPart], { type: XLSX_MIME });
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName.toLowerCase().endsWith(".xlsx") ? fileName : fileName + ".xlsx";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 30_000);
}
