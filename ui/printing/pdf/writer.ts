// A PDF 1.4 file of one full-page JPEG per page, written by hand: a catalog,
// a page tree, then page, content stream and image for each page, the
// document information, the cross-reference table and the trailer.

export type PdfPage = {
  jpeg: Uint8Array;
  pixelWidth: number;
  pixelHeight: number;
  /** Page size in points. */
  pageWidth: number;
  pageHeight: number;
  /** Size of the image on the page, in points, and its offsets from the left and top edges. */
  drawWidth: number;
  drawHeight: number;
  left: number;
  top: number;
};

const enc = new TextEncoder();

function pt(x: number): string {
  const r = Math.round(x * 100) / 100;
  return Number.isInteger(r) ? String(r) : r.toFixed(2).replace(/0+$/, "");
}

// The title as UTF-16 big-endian hexadecimal with a byte-order mark, so any
// text is safe inside the file.
export function utf16Hex(text: string): string {
  let out = "FEFF";
  for (let i = 0; i < text.length; i++) out += text.charCodeAt(i).toString(16).padStart(4, "0").toUpperCase();
  return "<" + out + ">";
}

export function writePdf(pages: readonly PdfPage[], title: string): Blob {
  const parts: Uint8Array[] = [];
  const offsets: number[] = [];
  let size = 0;
  const push = (chunk: Uint8Array | string) => {
    const bytes = typeof chunk === "string" ? enc.encode(chunk) : chunk;
    parts.push(bytes);
    size += bytes.length;
  };
  const object = (n: number, body: string) => {
    offsets[n] = size;
    push(`${n} 0 obj\n${body}\nendobj\n`);
  };

  push("%PDF-1.4\n");
  push(new Uint8Array([0x25, 0xe2, 0xe3, 0xcf, 0xd3, 0x0a]));

  const n = pages.length;
  const kids = pages.map((_, i) => `${3 + i * 3} 0 R`).join(" ");
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, `<< /Type /Pages /Count ${n} /Kids [${kids}] >>`);
  pages.forEach((p, i) => {
    const pageObj = 3 + i * 3;
    const name = `Im${i}`;
    const y = p.pageHeight - p.top - p.drawHeight;
    const content = `q ${pt(p.drawWidth)} 0 0 ${pt(p.drawHeight)} ${pt(p.left)} ${pt(y)} cm /${name} Do Q`;
    object(
      pageObj,
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${pt(p.pageWidth)} ${pt(p.pageHeight)}] ` +
        `/Resources << /XObject << /${name} ${pageObj + 2} 0 R >> >> /Contents ${pageObj + 1} 0 R >>`,
    );
    object(pageObj + 1, `<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
    offsets[pageObj + 2] = size;
    push(
      `${pageObj + 2} 0 obj\n<< /Type /XObject /Subtype /Image /Width ${p.pixelWidth} /Height ${p.pixelHeight} ` +
        `/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${p.jpeg.length} >>\nstream\n`,
    );
    push(p.jpeg);
    push("\nendstream\nendobj\n");
  });
  const info = 3 + n * 3;
  object(info, `<< /Title ${utf16Hex(title)} /Producer (Kestrim) >>`);

  const xref = size;
  const count = info + 1;
  let table = `xref\n0 ${count}\n0000000000 65535 f \n`;
  for (let i = 1; i < count; i++) table += `${String(offsets[i]).padStart(10, "0")} 00000 n \n`;
  push(table);
  push(`trailer\n<< /Size ${count} /Root 1 0 R /Info ${info} 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  return new Blob(parts as BlobPart[], { type: "application/pdf" });
}
