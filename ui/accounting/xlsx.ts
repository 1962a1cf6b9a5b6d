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

let crcTable: Uint32Array | null = null;

export function crc32(bytes: Uint8Array): number {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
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

export function zip(entries: ZipEntry[]): Uint8Array {
  const DATE = 0x5c21;
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const e of entries) {
    const name = encoder.encode(e.name);
    const crc = crc32(e.data);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);
    local.setUint16(8, 0, true);
    local.setUint16(10, 0, true);
    local.setUint16(12, DATE, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, e.data.length, true);
    local.setUint32(22, e.data.length, true);
    local.setUint16(26, name.length, true);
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
    dir.setUint32(20, e.data.length, true);
    dir.setUint32(24, e.data.length, true);
    dir.setUint16(28, name.length, true);
    dir.setUint32(42, offset, true);
    const localBytes = new Uint8Array(local.buffer);
    parts.push(localBytes, name, e.data);
    central.push(new Uint8Array(dir.buffer), name);
    offset += localBytes.length + name.length + e.data.length;
  }
  const dirSize = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, dirSize, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) {
    out.set(p, at);
    at += p.length;
  }
  return out;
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

function sheetXml(sheet: Sheet): string {
  const header = sheet.header !== false;
  const bold = new Set(sheet.boldRows ?? []);
  const money = new Set(sheet.moneyCols ?? []);
  let widths = sheet.widths;
  if (!widths) {
    const w: number[] = [];
    for (const row of sheet.rows)
      row.forEach((c, i) => {
        const t = cellText(c);
        if (!t) return;
        w[i] = Math.max(w[i] ?? 8, Math.min(60, codePoints(t) + 2));
      });
    widths = Array.from({ length: w.length }, (_, i) => w[i] ?? 8);
  }
  const out: string[] = [];
  out.push(XML_HEAD);
  out.push('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">');
  out.push('<sheetViews><sheetView workbookViewId="0" rightToLeft="1"/></sheetViews>');
  if (widths.length) {
    out.push("<cols>");
    widths.forEach((w, i) => out.push(`<col min="${i + 1}" max="${i + 1}" width="${w}" customWidth="1"/>`));
    out.push("</cols>");
  }
  out.push("<sheetData>");
  // Column letters once per sheet, not once per cell.
  const letters: string[] = [];
  sheet.rows.forEach((row, r) => {
    const isBold = bold.has(r);
    const isHead = header && r === 0;
    const cells: string[] = [];
    row.forEach((c, i) => {
      const ref = (letters[i] ??= colName(i)) + (r + 1);
      if (typeof c === "number") {
        if (!Number.isFinite(c)) return;
        const style = isBold || isHead ? 3 : Number.isInteger(c) && !money.has(i) ? 0 : 2;
        cells.push(`<c r="${ref}"${style ? ` s="${style}"` : ""}><v>${c}</v></c>`);
      } else if (c == null || c === "") {
        if (isBold) cells.push(`<c r="${ref}" s="1"/>`);
      } else {
        const s = isBold || isHead ? ' s="1"' : "";
        cells.push(`<c r="${ref}" t="inlineStr"${s}><is><t xml:space="preserve">${escapeXml(String(c))}</t></is></c>`);
      }
    });
    out.push(`<row r="${r + 1}">${cells.join("")}</row>`);
  });
  out.push("</sheetData></worksheet>");
  return out.join("");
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

export function buildXlsx(input: Sheet[]): Uint8Array {
  const sheets = input.length ? input : [{ name: "Sheet1", rows: [] }];
  const names = sheetNames(sheets.map((s) => s.name));
  const n = sheets.length;
  const text = (s: string) => encoder.encode(s);
  const overrides = sheets
    .map((_, i) => `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>`)
    .join("");
  const entries: ZipEntry[] = [
    {
      name: "[Content_Types].xml",
      data: text(
        XML_HEAD +
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
          '<Default Extension="xml" ContentType="application/xml"/>' +
          '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
          '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
          overrides +
          "</Types>",
      ),
    },
    {
      name: "_rels/.rels",
      data: text(
        XML_HEAD +
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
          '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>' +
          "</Relationships>",
      ),
    },
    {
      name: "xl/workbook.xml",
      data: text(
        XML_HEAD +
          '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
          // Right to left is each sheet's view: a workbook view has no such attribute, and strict readers refuse one.
          "<bookViews><workbookView/></bookViews><sheets>" +
          names.map((name, i) => `<sheet name="${escapeXml(name)}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join("") +
          "</sheets></workbook>",
      ),
    },
    {
      name: "xl/_rels/workbook.xml.rels",
      data: text(
        XML_HEAD +
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
          sheets
            .map((_, i) => `<Relationship Id="rId${i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`)
            .join("") +
          `<Relationship Id="rId${n + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>` +
          "</Relationships>",
      ),
    },
    { name: "xl/styles.xml", data: text(STYLES) },
    ...sheets.map((s, i) => ({ name: `xl/worksheets/sheet${i + 1}.xml`, data: text(sheetXml(s)) })),
  ];
  return zip(entries);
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
