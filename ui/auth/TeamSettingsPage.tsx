// The team section of the settings: invitations to the company (invite by
// e-mail with a role, copy the link, revoke a pending one).
import { useState, type FormEvent } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend, newId } from "../api/client";
import { errorText } from "../api/errors";
import { useCompany } from "../routes/company-context";
import { emailError } from "./email";
import { roleLabel } from "./signup";

type Invitation = { id: string; email: string; role: string; status: string; created_at: string; expires_at: string | null };
const STATUS_AR: Readonly<Record<string, string>> = { pending: "بانتظار القبول", accepted: "مقبولة", revoked: "ملغاة", expired: "منتهية" };
const ROLES = ["admin", "accountant", "sales", "cashier", "storekeeper", "viewer", "auditor"];
const EXTRA_ROLE_AR: Readonly<Record<string, string>> = { storekeeper: "أمين مستودع", auditor: "مدقق" };

const invitationsKey = (companyId: string) => ["companies", companyId, "team", "invitations"] as const;

export function TeamSettingsPage() {
  const { companyId, can, isOwner } = useCompany();
  const qc = useQueryClient();
  const [email, setEmail] = useState("");
  const [role, setRole] = useState("cashier");
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [link, setLink] = useState<string | null>(null);
  const allowed = can("team.invite");
  const list = useQuery({
    queryKey: invitationsKey(companyId),
    queryFn: ({ signal }) => apiGet<{ rows: Invitation[] }>(`/v1/companies/${companyId}/team/invitations`, { signal }),
    enabled: allowed,
  });
  const invite = useMutation({
    mutationFn: (body: { id: string; email: string; role: string }) =>
      apiSend<Invitation & { path: string }>("POST", `/v1/companies/${companyId}/team/invitations`, body),
    onSuccess: (r) => {
      setLink(window.location.origin + r.path);
      setEmail("");
      void qc.invalidateQueries({ queryKey: invitationsKey(companyId) });
    },
  });
  const revoke = useMutation({
    mutationFn: (id: string) => apiSend("POST", `/v1/companies/${companyId}/team/invitations/${id}/revoke`, {}),
    onSettled: () => void qc.invalidateQueries({ queryKey: invitationsKey(companyId) }),
  });

  if (!allowed) return <p className="alert">لا تملك صلاحية دعوة أعضاء إلى الشركة.</p>;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const err = emailError(email);
    setFieldError(err);
    if (err || invite.isPending) return;
    setLink(null);
    invite.mutate({ id: newId(), email: email.trim(), role });
  };

  return (
    <section aria-labelledby="team-title">
      <h1 id="team-title">الفريق</h1>
      <form onSubmit={submit} noValidate>
        <div className="field">
          <label htmlFor="invite-email">البريد الإلكتروني للعضو</label>
          <input id="invite-email" type="email" dir="ltr" value={email} onChange={(e) => setEmail(e.target.value)} />
          {fieldError && <p className="field-error">{fieldError}</p>}
        </div>
        <div className="field">
          <label htmlFor="invite-role">الدور</label>
          <select id="invite-role" value={role} onChange={(e) => setRole(e.target.value)}>
            {ROLES.filter((r) => r !== "admin" || isOwner).map((r) => (
              <option key={r} value={r}>
                {EXTRA_ROLE_AR[r] ?? roleLabel(r)}
              </option>
            ))}
          </select>
        </div>
        {invite.isError && (
          <p className="alert" role="alert">
            {errorText(invite.error)}
          </p>
        )}
        <button type="submit" className="primary" aria-busy={invite.isPending}>
          إرسال دعوة
        </button>
      </form>
      {link && (
        <p role="status">
          رابط الدعوة (صالح 7 أيام): <bdi dir="ltr">{link}</bdi>{" "}
          <button type="button" className="ghost" onClick={() => void navigator.clipboard?.writeText(link).catch(() => {})}>
            نسخ الرابط
          </button>
        </p>
      )}
      <table>
        <caption>الدعوات</caption>
        <thead>
          <tr>
            <th>البريد الإلكتروني</th>
            <th>الدور</th>
            <th>الحالة</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {(list.data?.rows ?? []).map((inv) => (
            <tr key={inv.id}>
              <td>
                <bdi dir="ltr">{inv.email}</bdi>
              </td>
              <td>{EXTRA_ROLE_AR[inv.role] ?? roleLabel(inv.role)}</td>
              <td>{STATUS_AR[inv.status] ?? inv.status}</td>
              <td>
                {inv.status === "pending" && (
                  <button type="button" className="ghost" disabled={revoke.isPending} onClick={() => revoke.mutate(inv.id)}>
                    إلغاء الدعوة
                  </button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

export default TeamSettingsPage;
