// The share sheet's WhatsApp number and message.
import { toAsciiDigits } from "../lib/search";

export function whatsappNumber(text: string): string {
  let d = toAsciiDigits(text ?? "").replace(/\D/g, "");
  if (d.startsWith("00")) d = d.slice(2);
  else if (d.startsWith("0")) d = "962" + d.slice(1);
  if (/^7\d{8}$/.test(d)) d = "962" + d;
  return d;
}

export function whatsappHint(number: string): string {
  return number ? "تُفتح المحادثة مع +" + number : "اتركه فارغاً لتختار جهة الاتصال داخل واتساب.";
}

export type ShareKind = "invoice" | "credit_note" | "quote" | "receipt" | "purchase_order" | "pos_receipt";

const OPENINGS: Record<ShareKind, string> = {
  invoice: "مرفق لكم",
  credit_note: "مرفق لكم",
  quote: "نرسل لكم",
  receipt: "نؤكد استلام دفعتكم —",
  purchase_order: "نرجو تجهيز",
  pos_receipt: "مرفق لكم إيصال",
};

export function shareMessage(opts: {
  kind: ShareKind;
  party: string;
  title: string;
  company: string;
  total?: string | null;
  discount?: string | null;
  remaining?: string | null;
  dueDate?: string | null;
}): string {
  let amount = "";
  if (opts.total) {
    amount = " بقيمة " + opts.total + " د.أ";
    if (opts.discount) amount += " (بعد خصم " + opts.discount + " د.أ)";
    if (opts.remaining) amount += " — المتبقي " + opts.remaining + " د.أ";
  }
  const lines = ["مرحباً " + opts.party + "،", OPENINGS[opts.kind] + " " + opts.title + amount + "."];
  if (opts.dueDate) lines.push("تاريخ الاستحقاق: " + opts.dueDate);
  lines.push("شكراً لتعاملكم معنا — " + opts.company);
  return lines.join("\n").replace(/\s+،/g, "،");
}

export function whatsappUrl(number: string, message: string): string {
  return "https://wa.me/" + number + "?text=" + encodeURIComponent(message);
}
