// Asks an owner or admin for the company's real name and activity when the
// company still carries a placeholder name; blocks the page until saved.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import { errorText } from "../api/errors";
import { useAuth } from "../auth/AuthProvider";
import { useCompany } from "./company-context";
import { success } from "./toasts";
import { trapTab } from "./popover";

const PLACEHOLDER_NAMES = ["شركتي", "My Company"];
export const NAME_MIN = 2;
export const NAME_MAX = 120;
export const NAME_ERROR_AR = "يرجى إدخال اسم الشركة أو النشاط (" + NAME_MIN + " إلى " + NAME_MAX + " حرفاً)";
export const TYPE_ERROR_AR = "يرجى اختيار نوع النشاط";
export const PROFILE_SAVED_AR = "تم حفظ بيانات شركتك";

export const BUSINESS_TYPES: ReadonlyArray<readonly [string, string]> = [
  ["retail", "تجارة / محل"],
  ["services", "خدمات"],
  ["restaurant", "مطعم / مقهى"],
  ["contracting", "مقاولات"],
  ["industry", "صناعة"],
  ["freelance", "عمل حر"],
  ["other", "أخرى"],
];

export const GOVERNORATES = ["عمان", "إربد", "الزرقاء", "المفرق", "عجلون", "جرش", "مادبا", "البلقاء", "الكرك", "الطفيلة", "معان", "العقبة", "أخرى"];

export function needsProfile(company: { role: string; name?: string | null; name_ar?: string | null }): boolean {
  if (company.role !== "owner" && company.role !== "admin") return false;
  const name = (company.name_ar || company.name || "").trim();
  return name === "" || PLACEHOLDER_NAMES.includes(name);
}

/** The name as it will be saved, or null when it is not acceptable. */
export function cleanCompanyName(text: string): string | null {
  const name = text.replace(/\s+/g, " ").trim();
  if (name.length < NAME_MIN || name.length > NAME_MAX || PLACEHOLDER_NAMES.includes(name)) return null;
  return name;
}

/** The PATCH body of the profile form. */
export function profileBody(company: { name?: string | null; city?: string | null }, name: string, businessType: string, governorate: string): Record<string, string> {
  const body: Record<string, string> = { name_ar: name };
  const current = (company.name ?? "").trim();
  if (current === "" || current === "My Company") body.name = name;
  if (!company.city && governorate) body.province = governorate;
  body.business_type = businessType;
  return body;
}

export function CompanyProfileGate() {
  const { company, companyId } = useCompany();
  const show = needsProfile(company);
  const { signOut } = useAuth();
  const qc = useQueryClient();
  const [name, setName] = useState("");
  const [type, setType] = useState("");
  const [city, setCity] = useState("");
  const [errors, setErrors] = useState<{ name?: string; type?: string; form?: string }>({});
  const dialog = useRef<HTMLDivElement>(null);

  // The rest of the page is inert while the gate is up.
  useEffect(() => {
    if (!show) return;
    const root = document.querySelector<HTMLElement>(".app-frame");
    root?.setAttribute("inert", "");
    dialog.current?.querySelector<HTMLElement>("input")?.focus();
    return () => root?.removeAttribute("inert");
  }, [show]);

  const save = useMutation({
    mutationFn: (body: Record<string, string>) => apiSend("PATCH", companyPath(companyId, "settings/company"), body),
    onSuccess: async () => {
      await Promise.all([
        qc.invalidateQueries({ queryKey: ["me"] }),
        qc.invalidateQueries({ queryKey: ["settings", companyId] }),
        qc.invalidateQueries({ queryKey: ["invoice-form", companyId] }),
      ]);
      success(PROFILE_SAVED_AR);
    },
    onError: (e) => setErrors({ form: errorText(e) }),
  });

  if (!show) return null;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (save.isPending) return;
    const clean = cleanCompanyName(name);
    const next = { name: clean ? undefined : NAME_ERROR_AR, type: type ? undefined : TYPE_ERROR_AR };
    setErrors(next);
    if (!clean || !type) return;
    save.mutate(profileBody(company, clean, type, city));
  };

  return (
    <div className="modal-backdrop profile-gate">
      <div ref={dialog} className="modal" role="dialog" aria-modal="true" aria-labelledby="profile-gate-title" onKeyDown={(e) => trapTab(dialog.current, e)}>
        <h2 id="profile-gate-title">أكمل بيانات شركتك</h2>
        <form onSubmit={submit} noValidate>
          <div className="field">
            <label htmlFor="pg-name">اسم الشركة أو النشاط التجاري</label>
            <input id="pg-name" value={name} onChange={(e) => setName(e.target.value)} aria-invalid={!!errors.name} aria-describedby={errors.name ? "pg-name-err" : undefined} maxLength={200} />
            {errors.name && <span id="pg-name-err" className="field-error">{errors.name}</span>}
          </div>
          <div className="field">
            <label htmlFor="pg-type">نوع النشاط</label>
            <select id="pg-type" value={type} onChange={(e) => setType(e.target.value)} aria-invalid={!!errors.type} aria-describedby={errors.type ? "pg-type-err" : undefined}>
              <option value="">—</option>
              {BUSINESS_TYPES.map(([v, l]) => (
                <option key={v} value={v}>
                  {l}
                </option>
              ))}
            </select>
            {errors.type && <span id="pg-type-err" className="field-error">{errors.type}</span>}
          </div>
          {!company.city && (
            <label className="field">
              <span>المدينة</span>
              <select value={city} onChange={(e) => setCity(e.target.value)}>
                <option value="">—</option>
                {GOVERNORATES.map((g) => (
                  <option key={g} value={g}>
                    {g}
                  </option>
                ))}
              </select>
            </label>
          )}
          {errors.form && <p className="form-error" role="alert">{errors.form}</p>}
          <div className="modal-actions">
            <button type="submit" className="button primary" disabled={save.isPending}>
              حفظ
            </button>
            <button type="button" className="button" onClick={() => void signOut()}>
              تسجيل الخروج
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
