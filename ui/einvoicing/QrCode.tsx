// The QR code of an accepted e-invoice, drawn by the QR encoder as a PNG.
import { useEffect, useState } from "react";
import QRCode from "qrcode";

export const QR_DARK = "#0e0e11";
export const QR_LIGHT = "#ffffff";
export const QR_PAGE_PX = 208;
export const QR_RESULT_PX = 160;

/** The PNG data URL of a text at error-correction level M, without margin; null when it cannot be encoded. */
export async function qrDataUrl(text: string, width: number): Promise<string | null> {
  try {
    return await QRCode.toDataURL(text, { width, margin: 0, errorCorrectionLevel: "M", color: { dark: QR_DARK, light: QR_LIGHT } });
  } catch {
    return null;
  }
}

export function QrCode({ text, size = QR_PAGE_PX, label = "رمز QR للفوترة الإلكترونية" }: { text: string | null | undefined; size?: number; label?: string }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setSrc(null);
    if (text) void qrDataUrl(text, size).then((u) => live && setSrc(u));
    return () => {
      live = false;
    };
  }, [text, size]);
  if (!text || !src) return null;
  return <img className="einv-qr" src={src} width={size} height={size} alt={label} data-qr-text={text} />;
}
