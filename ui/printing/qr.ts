import QRCode from "qrcode";

// The e-invoice QR as bare base64 PNG; failure gives no QR.
export async function qrBase64(text: unknown): Promise<string | null> {
  if (typeof text !== "string" || !text) return null;
  try {
    const url = await QRCode.toDataURL(text, { width: 176, margin: 1, errorCorrectionLevel: "M" });
    return url.replace(/^data:image\/png;base64,/, "");
  } catch {
    return null;
  }
}
