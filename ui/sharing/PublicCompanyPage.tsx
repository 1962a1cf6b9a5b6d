// The public page of a company ("/c/" + page name), opened without signing in:
// identity, contact, hours, catalogue, and the appointment request form.
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { Wordmark } from "../boot/Wordmark";
import { COUNTRIES, optionText } from "../auth/dial-codes";
import {
  bookingPhone,
  companyPageApi,
  endOf,
  freeSlots,
  groupCatalog,
  hoursOf,
  inkOn,
  price,
  ProfileError,
  socialLinks,
  telLink,
  twelveHour,
  WEEKDAYS,
} from "./company-page";
import "./shared-document.css";

type Rec = Record<string, any>;
type State = { kind: "loading" } | { kind: "failed"; error: ProfileError } | { kind: "loaded"; record: Rec };

function today(): string {
  const d = new Date();
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}
function plusDays(date: string, n: number): string {
  const [y, m, d] = date.split("-").map(Number);
  return new Date(Date.UTC(y, m - 1, d + n)).toISOString().slice(0, 10);
}

function Countdown({ from, onRetry }: { from: number; onRetry: () => void }) {
  const [left, setLeft] = useState(from);
  useEffect(() => {
    if (left <= 0) return;
    const t = setTimeout(() => setLeft((n) => n - 1), 1000);
    return () => clearTimeout(t);
  }, [left]);
  return (
    <button type="button" className="primary" disabled={left > 0} onClick={onRetry}>
      {left > 0 ? "أعد المحاولة بعد " + left + " ثانية" : "أعد المحاولة"}
    </button>
  );
}

function ShareButton({ title }: { title: string }) {
  const [copied, setCopied] = useState(false);
  const share = async () => {
    const url = window.location.href;
    try {
      if (navigator.share) await navigator.share({ title, url });
      else {
        await navigator.clipboard.writeText(url);
        setCopied(true);
        setTimeout(() => setCopied(false), 2000);
      }
    } catch {
      /* a refused share does nothing */
    }
  };
  return (
    <button type="button" className="ghost share" aria-label={copied ? "تم نسخ الرابط" : "مشاركة الصفحة"} onClick={() => void share()}>
      {copied ? "✓" : "↗"}
    </button>
  );
}

function Booking({ slug, company, services }: { slug: string; company: Rec; services: Rec[] }) {
  const [service, setService] = useState<Rec | null>(null);
  const [name, setName] = useState("");
  const [dial, setDial] = useState("+962");
  const [local, setLocal] = useState("");
  const [email, setEmail] = useState("");
  const [date, setDate] = useState("");
  const [time, setTime] = useState("");
  const [notes, setNotes] = useState("");
  const [trap, setTrap] = useState("");
  const [busy, setBusy] = useState<Array<{ start: string; end: string }>>([]);
  const [busyFailed, setBusyFailed] = useState(false);
  const [tried, setTried] = useState(false);
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const [busyRead, setBusyRead] = useState(0);
  const accent = company.theme_accent || company.theme_color || "#18181b";

  useEffect(() => {
    if (!date) return;
    const ctrl = new AbortController();
    setBusyFailed(false);
    companyPageApi.busy(slug, date, ctrl.signal).then(
      (r) => setBusy(r.busy ?? []),
      () => {
        if (ctrl.signal.aborted) return;
        setBusy([]);
        setBusyFailed(true);
      },
    );
    return () => ctrl.abort();
  }, [slug, date, busyRead]);

  const slots = useMemo(
    () => (service && date ? freeSlots(hoursOf(company.working_hours, date), service.duration_minutes, busy) : []),
    [service, date, busy, company.working_hours],
  );
  useEffect(() => {
    if (time && !slots.includes(time)) setTime("");
  }, [slots, time]);

  const phone = bookingPhone(dial, local);
  const mailOk = !email.trim() || /^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email.trim());
  const missing = [
    !service && "الخدمة",
    name.trim().length < 2 && "الاسم",
    !phone && "رقم الهاتف",
    !date && "التاريخ",
    !time && "الوقت",
    !mailOk && "البريد الإلكتروني",
  ].filter(Boolean) as string[];

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setTried(true);
    if (missing.length || sending) return;
    setSending(true);
    setFailure(null);
    try {
      await companyPageApi.book(slug, {
        service_id: service!.id,
        customer_name: name.trim(),
        customer_phone: phone,
        customer_email: email.trim(),
        appointment_date: date,
        appointment_time: time,
        ...(notes.trim() ? { notes: notes.trim() } : {}),
        ...(trap ? { website: trap } : {}),
      });
      setDone(true);
    } catch (err) {
      const pe = err instanceof ProfileError ? err : null;
      setFailure(
        pe?.detail ??
          (pe?.kind === "rate_limited"
            ? "طلبات كثيرة خلال وقت قصير، حاول بعد قليل."
            : pe?.kind === "not_found"
              ? "الحجز غير متاح حالياً."
              : pe
                ? "فشل الاتصال بالخادم، تحقق من اتصالك بالإنترنت ثم أعد المحاولة."
                : "حدث خطأ أثناء تأكيد الحجز، يرجى المحاولة مرة أخرى"),
      );
      if (pe?.kind === "taken") {
        setTime("");
        setBusyRead((n) => n + 1);
      }
    } finally {
      setSending(false);
    }
  };

  if (done)
    return (
      <div className="card" role="status" aria-label="تم استلام الحجز">
        <h3>تم استلام طلب الحجز!</h3>
        <p>سنتواصل معك قريباً لتأكيد الموعد</p>
      </div>
    );
  const currency = company.currency || "JOD";
  return (
    <form className="booking" onSubmit={submit} noValidate>
      <h2>حجز موعد</h2>
      <p>اختر الخدمة والموعد المناسب وسنتواصل معك للتأكيد</p>
      <fieldset>
        <legend>اختر الخدمة</legend>
        {services.map((s) => (
          <button
            key={s.id}
            type="button"
            aria-pressed={service?.id === s.id}
            style={{ borderInlineStart: "4px solid " + (s.color || accent), ...(service?.id === s.id ? { borderColor: accent, background: accent + "12" } : {}) }}
            onClick={() => {
              setService(s);
              setTime("");
            }}
          >
            <strong>{s.name_ar}</strong> {(s.duration_minutes || 30) + " دقيقة"}
            {s.price != null && " · " + price(s.price, currency, 2)}
          </button>
        ))}
      </fieldset>
      <div className="field">
        <label htmlFor="book-name">الاسم الكامل</label>
        <input id="book-name" maxLength={100} value={name} onChange={(e) => setName(e.target.value)} />
        {tried && name.trim().length < 2 && <p className="field-error">أدخل اسمك (حرفان على الأقل)</p>}
      </div>
      <div className="field">
        <label htmlFor="book-phone">رقم الهاتف</label>
        <div className="phone-input">
          <select aria-label="رمز الدولة" value={dial} onChange={(e) => setDial(e.target.value)}>
            {COUNTRIES.map((c) => (
              <option key={c.iso} value={c.dial}>
                {optionText(c)}
              </option>
            ))}
          </select>
          <input id="book-phone" dir="ltr" inputMode="tel" maxLength={20} value={local} onChange={(e) => setLocal(e.target.value.replace(/[^\d٠-٩۰-۹]/g, ""))} />
        </div>
        {tried && !phone && <p className="field-error">أدخل رقماً صحيحاً مع اختيار رمز الدولة</p>}
      </div>
      <div className="field">
        <label htmlFor="book-email">البريد الإلكتروني</label>
        <input id="book-email" type="email" dir="ltr" maxLength={120} value={email} onChange={(e) => setEmail(e.target.value)} />
        {tried && !mailOk && <p className="field-error">البريد غير صحيح</p>}
      </div>
      <div className="field">
        <label htmlFor="book-date">التاريخ</label>
        <input
          id="book-date"
          type="date"
          min={today()}
          max={plusDays(today(), 180)}
          value={date}
          onChange={(e) => {
            setDate(e.target.value);
            setTime("");
          }}
        />
        {tried && !date && <p className="field-error">اختر التاريخ</p>}
      </div>
      {service && date && (
        <fieldset>
          <legend>اختر الوقت المتاح</legend>
          {busyFailed && <p className="alert">تعذّر التحقق من الأوقات المشغولة — قد يُرفض الموعد إن كان محجوزاً.</p>}
          {slots.length === 0 ? (
            <p>
              لا تتوفر أوقات متاحة في هذا اليوم
              <br />
              يرجى اختيار تاريخ آخر
            </p>
          ) : (
            slots.map((s) => (
              <button key={s} type="button" aria-pressed={time === s} style={time === s ? { background: accent, color: "#fff" } : undefined} onClick={() => setTime(s)}>
                {twelveHour(s)}
              </button>
            ))
          )}
          {time && (
            <p>
              {service.name_ar + " · " + twelveHour(time) + " — " + twelveHour(endOf(time, service.duration_minutes)) + " · " + (service.duration_minutes || 30) + " دقيقة"}
            </p>
          )}
        </fieldset>
      )}
      <div className="field">
        <label htmlFor="book-notes">ملاحظات إضافية</label>
        <textarea id="book-notes" rows={2} maxLength={500} value={notes} onChange={(e) => setNotes(e.target.value)} />
      </div>
      <div style={{ position: "absolute", insetInlineStart: "-10000px" }} aria-hidden="true">
        <label htmlFor="book-website">الموقع الإلكتروني</label>
        <input id="book-website" name="website" tabIndex={-1} autoComplete="off" value={trap} onChange={(e) => setTrap(e.target.value)} />
      </div>
      {tried && missing.length > 0 && <p className="field-error">{"أكمل: " + missing.join("، ")}</p>}
      {failure && (
        <p className="alert" role="alert">
          {failure}
        </p>
      )}
      <button type="submit" className="primary" aria-busy={sending} style={{ background: accent, color: "#fff" }}>
        {sending ? "جاري الإرسال..." : "تأكيد الحجز"}
      </button>
    </form>
  );
}

export function PublicCompanyPage({ slug }: { slug: string }) {
  const [state, setState] = useState<State>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [tab, setTab] = useState<"about" | "catalog" | "booking">("about");
  const previousTitle = useRef<string | null>(null);

  useEffect(() => {
    const ctrl = new AbortController();
    setState({ kind: "loading" });
    companyPageApi.read(slug, ctrl.signal).then(
      (record) => setState({ kind: "loaded", record }),
      (e) => {
        if (ctrl.signal.aborted) return;
        setState({ kind: "failed", error: e instanceof ProfileError ? e : new ProfileError("unavailable") });
      },
    );
    return () => ctrl.abort();
  }, [slug, attempt]);

  const company: Rec = state.kind === "loaded" ? state.record.company ?? {} : {};
  const name = String(company.name_ar || company.name || "");
  useEffect(() => {
    if (state.kind !== "loaded") return;
    previousTitle.current = document.title;
    document.title = name + " — كسترم";
    const description = String(company.description_ar || company.description || "الصفحة الرسمية لـ " + name + " على منصة كسترم").slice(0, 300);
    const metas = [
      ["name", "description", description],
      ["property", "og:description", description],
      ["property", "og:title", name],
      ["property", "og:type", "website"],
      ["name", "referrer", "strict-origin-when-cross-origin"],
    ].map(([attr, key, content]) => {
      const m = document.createElement("meta");
      m.setAttribute(attr, key);
      m.content = content;
      m.setAttribute("data-company-profile", "");
      document.head.appendChild(m);
      return m;
    });
    return () => {
      metas.forEach((m) => m.remove());
      if (previousTitle.current !== null) document.title = previousTitle.current;
    };
  }, [state.kind, name, company.description_ar, company.description]);

  if (state.kind !== "loaded")
    return (
      <div className="public-doc-page" dir="rtl">
        <header className="public-doc-bar">
          <Wordmark />
        </header>
        <main className="public-doc-state">
          {state.kind === "loading" && <div className="public-doc-placeholder" aria-busy="true" aria-label="جارٍ التحميل" />}
          {state.kind === "failed" && state.error.kind === "not_found" && (
            <>
              <h1>غير موجود</h1>
              <p>الصفحة غير موجودة أو لم تعد متاحة. تأكد من الرابط مع الجهة التي شاركته معك.</p>
            </>
          )}
          {state.kind === "failed" && state.error.kind === "rate_limited" && (
            <>
              <h1>طلبات كثيرة خلال وقت قصير</h1>
              <p>حاول بعد قليل.</p>
              <Countdown from={state.error.retryAfter ?? 30} onRetry={() => setAttempt((n) => n + 1)} />
            </>
          )}
          {state.kind === "failed" && state.error.kind !== "not_found" && state.error.kind !== "rate_limited" && (
            <>
              <h1>تعذّر تحميل الصفحة</h1>
              <p>تحقق من اتصالك بالإنترنت ثم أعد المحاولة.</p>
              <button type="button" className="primary" onClick={() => setAttempt((n) => n + 1)}>
                أعد المحاولة
              </button>
            </>
          )}
        </main>
      </div>
    );

  const record = state.record;
  const theme = /^#[0-9a-f]{6}$/i.test(company.theme_color ?? "") ? company.theme_color : "#18181b";
  const catalog: Rec[] = company.catalog_enabled ? record.catalog ?? [] : [];
  const services: Rec[] = company.booking_enabled ? record.services ?? [] : [];
  const tabs = [
    ["about", "نبذة"],
    ...(catalog.length ? [["catalog", "الكتالوج"]] : []),
    ...(services.length ? [["booking", "حجز موعد"]] : []),
  ] as Array<["about" | "catalog" | "booking", string]>;
  const address = company.address_ar || company.address || "";
  const hours = company.working_hours as Rec | null;
  return (
    <div className="public-doc-page company-page" dir="rtl">
      <header className="cp-band" style={{ background: `linear-gradient(135deg, ${theme}, ${theme}dd)`, color: inkOn(theme), padding: 24 }}>
        {company.cover_image_url && <img className="cp-cover" src={company.cover_image_url} alt="" referrerPolicy="no-referrer" />}
        <ShareButton title={name} />
        {company.logo_url ? (
          <img src={company.logo_url} alt="" width={96} height={96} referrerPolicy="no-referrer" />
        ) : (
          <span style={{ fontSize: 30, fontWeight: 700 }}>{name.charAt(0)}</span>
        )}
        <h1>{name}</h1>
        {company.name_ar && company.name && company.name !== company.name_ar && <p dir="ltr">{company.name}</p>}
        {(company.description_ar || company.description) && <p>{company.description_ar || company.description}</p>}
        <p className="cp-actions">
          {company.phone && <a href={telLink(company.phone)}>اتصال</a>}{" "}
          {company.whatsapp && (
            <a href={"https://wa.me/" + String(company.whatsapp).replace(/\D/g, "")} target="_blank" rel="noreferrer">
              واتساب
            </a>
          )}{" "}
          {company.email && <a href={"mailto:" + company.email}>بريد إلكتروني</a>}{" "}
          {services.length > 0 && (
            <button type="button" style={{ background: company.theme_accent || theme, color: "#fff" }} onClick={() => setTab("booking")}>
              حجز موعد
            </button>
          )}
        </p>
      </header>
      {tabs.length > 1 && (
        <div role="tablist" aria-label="أقسام الصفحة" className="tabs">
          {tabs.map(([key, label]) => (
            <button key={key} type="button" role="tab" aria-selected={tab === key} onClick={() => setTab(key)}>
              {label}
            </button>
          ))}
        </div>
      )}
      <main style={{ maxWidth: 672, margin: "0 auto", padding: 16 }}>
        {/* Every panel but the booking form stays in the page, so that a printout holds them all. */}
        <div className={"cp-panel" + (tab === "about" ? "" : " cp-off")}>
          {(company.phone || company.email || address) && (
            <section className="card">
              <h2>معلومات الاتصال</h2>
              {company.phone && (
                <p>
                  هاتف: <a href={telLink(company.phone)}>{company.phone}</a>
                </p>
              )}
              {company.email && (
                <p>
                  بريد إلكتروني: <a href={"mailto:" + company.email}>{company.email}</a>
                </p>
              )}
              {address && <p>العنوان: {address}</p>}
            </section>
          )}
          {socialLinks(company).length > 0 && (
            <section className="card">
              <h2>تابعنا</h2>
              {socialLinks(company).map((l) => (
                <a key={l.label} href={l.href} target="_blank" rel="noreferrer">
                  {l.label}
                </a>
              ))}
            </section>
          )}
          {hours && (
            <section className="card">
              <h2>ساعات العمل</h2>
              {WEEKDAYS.map((day, i) => {
                const e = hours[String(i)];
                if (!e) return null;
                return (
                  <p key={day}>
                    {day}: {e.closed ? "مغلق" : e.open && e.close ? e.open + " - " + e.close : "—"}
                  </p>
                );
              })}
            </section>
          )}
          {company.latitude != null && company.longitude != null && (
            <section className="card">
              <h2>الموقع</h2>
              {company.map_address && <p>{company.map_address}</p>}
              <a href={"https://www.google.com/maps?q=" + company.latitude + "," + company.longitude} target="_blank" rel="noreferrer">
                فتح في خرائط Google
              </a>
            </section>
          )}
        </div>
        <div className={"cp-panel" + (tab === "catalog" ? "" : " cp-off")}>
          {groupCatalog(catalog).map(([group, items], _, all) => (
            <section key={group}>
              {all.length > 1 && <h2>{group}</h2>}
              {items.map((item, i) => (
                <article key={i} className="card">
                  {item.image_url && <img src={item.image_url} alt="" loading="lazy" referrerPolicy="no-referrer" />}
                  <h3>
                    {item.title_ar || item.title} {item.is_featured && <span aria-label="مميّز">★</span>}
                  </h3>
                  {(item.description_ar || item.description) && <p>{item.description_ar || item.description}</p>}
                  {item.price != null && <p>{price(item.price, company.currency || "JOD", (company.currency || "JOD") === "JOD" ? 3 : 2)}</p>}
                </article>
              ))}
            </section>
          ))}
        </div>
        {tab === "booking" && services.length > 0 && (
          <div className="cp-panel cp-booking">
            <Booking slug={slug} company={company} services={services} />
          </div>
        )}
      </main>
      <footer className="public-doc-footer">
        مدعوم بواسطة{" "}
        <a href="https://kestrim.jo" target="_blank" rel="noreferrer">
          <strong>كسترم</strong>
        </a>{" "}
        <button type="button" onClick={() => window.print()}>
          طباعة
        </button>
      </footer>
    </div>
  );
}

export default PublicCompanyPage;
