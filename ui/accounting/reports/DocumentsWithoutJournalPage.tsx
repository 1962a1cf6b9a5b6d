// Issued documents whose journal entry is missing, with a repost of each, and
// the till sessions whose sales are not yet in the books.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../../api/client";
import { invalidationKeys } from "../../api/query-client";
import { WriteError } from "../../api/ErrorDisplays";
import { saved } from "../../api/notify";
import { companyPath } from "../../api/query-string";
import { useCompany } from "../../routes/company-context";
import { DataTable, DateText, list, Money, PlainReport, text, To, type Obj } from "./parts";

const TITLE = "مستندات بلا قيد";
const KINDS: Record<string, string> = { invoice: "فاتورة", credit_note: "إشعار دائن", receipt: "سند قبض" };

function Repost({ doc }: { doc: Obj }) {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const path = `${text(doc.kind ?? doc.type) === "receipt" ? "receipts" : "invoices"}/${encodeURIComponent(text(doc.id))}/repost-journal`;
  const m = useMutation({
    mutationFn: () => apiSend("POST", companyPath(companyId, path), {}),
    onSuccess: () => {
      saved("رُحّل القيد");
      for (const queryKey of invalidationKeys(["reports", "journal", "invoices", "receipts", "customers"], companyId)) void qc.invalidateQueries({ queryKey });
    },
  });
  return (
    <>
      <button type="button" className="button" disabled={m.isPending} aria-busy={m.isPending} onClick={() => !m.isPending && m.mutate()}>إعادة الترحيل</button>
      <WriteError error={m.error} />
    </>
  );
}

/** Till sessions whose sales are not in the books yet, as the report lists them. */
function PosSessions({ sessions }: { sessions: unknown }) {
  const { can } = useCompany();
  if (!can("pos.view")) return null;
  const rows = Array.isArray(sessions) ? (sessions as Obj[]) : null;
  return (
    <section className="acc-card" aria-label="فترات نقطة بيع غير مرحّلة">
      <h2>فترات نقطة بيع غير مرحّلة</h2>
      {rows === null ? (
        <p className="acc-muted">تعذّر فحص فترات الكاشير الآن.</p>
      ) : rows.length === 0 ? (
        <p className="acc-muted">كل فترات الكاشير مرحّلة.</p>
      ) : (
        <ul>
          {rows.map((s) => (
            <li key={text(s.id)}>
              #{text(s.session_number)} {text(s.cashier_name)} — {s.state === "blocked" || s.ledger_status === "blocked" ? "متوقفة" : "بانتظار الترحيل"}
              {s.state === "over_short_pending" ? " · فرق العدّ غير مرحّل" : ""} <To path={`/pos/sessions/${text(s.id)}`}>فتح الفترة</To>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function DocumentsWithoutJournalPage() {
  return (
    <PlainReport<Obj> title={TITLE} name="documents-without-journal" query={{ limit: 50 }} description="لا يتغيّر المستند نفسه، ولا يُنشأ شيء إن كان له قيد موجود. تُرفض العملية إذا كانت الفترة مقفلة.">
      {(d) => (
        <>
          <DataTable
            label={TITLE}
            rows={list(d.data ?? d.rows)}
            empty="كل المستندات المُصدرة لها قيود"
            columns={[
              { header: "النوع", cell: (r) => KINDS[text(r.kind ?? r.type)] ?? text(r.kind ?? r.type) },
              { header: "المرجع", cell: (r) => <To path={`/${text(r.kind ?? r.type) === "receipt" ? "receipts" : "invoices"}/${text(r.id)}`}>{text(r.ref ?? r.reference)}</To> },
              { header: "التاريخ", cell: (r) => <DateText value={r.date ?? r.issue_date} /> },
              { header: "الطرف", cell: (r) => text(r.party ?? r.customer_name) },
              { header: "المبلغ", cell: (r) => <Money value={r.total ?? r.amount} /> },
              { header: "", cell: (r) => <Repost doc={r} /> },
            ]}
          />
          <PosSessions sessions={d.pos_sessions} />
        </>
      )}
    </PlainReport>
  );
}

export default DocumentsWithoutJournalPage;
