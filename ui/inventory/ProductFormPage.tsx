// The product form: the least a shop needs to sell, label and count a product
// (names, code and barcode, price and tax, cost, unit, stock tracking), and a
// service's periods and options.
import { useEffect, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useNavigate, useParams } from "react-router";
import { apiGet, newId } from "../api/client";
import { companyPath } from "../api/query-string";
import { errorText } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { notify } from "../boot/notices";
import { useCompany } from "../routes/company-context";
import { cleanCode, isValidEan13, isValidEan8 } from "./barcode";
import { inventoryKeys, makeBarcode, saveProduct } from "./inventory-api";
import { qtyText, type InvProduct } from "./count";
import { ServiceChoicesFields } from "./ServiceChoicesFields";
import { choiceErrors, choicesBody, choicesFromProduct, type ServiceChoices, type WithServiceChoices } from "./service-choices";
import "../device/device.css";

type Form = { name_ar: string; name: string; code: string; barcode: string; category: string; unit: string; type: "product" | "service"; price: string; tax_rate: string; cost_price: string; track_stock: boolean; stock_qty: string };

const EMPTY: Form = { name_ar: "", name: "", code: "", barcode: "", category: "", unit: "", type: "product", price: "", tax_rate: "16", cost_price: "", track_stock: true, stock_qty: "" };

export function productErrors(f: Form): Partial<Record<keyof Form, string>> {
  const e: Partial<Record<keyof Form, string>> = {};
  if (!f.name_ar.trim() && !f.name.trim()) e.name_ar = "اكتب اسم المنتج";
  if (!(Number(f.price) >= 0) || f.price.trim() === "") e.price = "اكتب السعر";
  const b = cleanCode(f.barcode);
  if (/^\d{13}$/.test(b) && !isValidEan13(b)) e.barcode = "رقم التحقق في باركود EAN-13 غير صحيح";
  if (/^\d{8}$/.test(b) && !isValidEan8(b)) e.barcode = "رقم التحقق في باركود EAN-8 غير صحيح";
  if (b && !/^[\x20-\x7e]+$/.test(b)) e.barcode = "الباركود بحروف وأرقام لاتينية فقط";
  return e;
}

export default function ProductFormPage() {
  const { companyId } = useCompany();
  const { id } = useParams();
  const editing = id && id !== "new" ? id : null;
  const qc = useQueryClient();
  const navigate = useNavigate();
  const product = useQuery({
    queryKey: inventoryKeys.product(companyId, editing ?? "new"),
    // The inventory read carries the cost, unit, type and active flag the form edits.
    queryFn: ({ signal }) => apiGet<InvProduct & WithServiceChoices>(companyPath(companyId, "inventory/products/" + editing), { signal }),
    enabled: !!editing,
  });
  const [f, setF] = useState<Form>(EMPTY);
  const [choices, setChoices] = useState<ServiceChoices>({ periods: [], options: [] });
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const createId = useRef(newId());

  useEffect(() => {
    const p = product.data;
    if (!p) return;
    setF({
      name_ar: p.name_ar ?? "",
      name: p.name ?? "",
      code: p.code ?? "",
      barcode: p.barcode ?? "",
      category: p.category ?? "",
      unit: p.unit ?? "",
      type: p.type === "service" ? "service" : "product",
      price: p.price != null ? String(p.price) : "",
      tax_rate: p.tax_rate != null ? String(p.tax_rate) : "16",
      cost_price: p.cost_price != null ? String(p.cost_price) : "",
      track_stock: p.track_stock === true,
      stock_qty: "",
    });
    setChoices(choicesFromProduct(p));
  }, [product.data]);

  const errors = productErrors(f);
  const serviceErrors = f.type === "service" ? choiceErrors(choices) : {};
  const set = (patch: Partial<Form>) => setF((x) => ({ ...x, ...patch }));

  const save = async () => {
    setShown(true);
    if (busy || Object.keys(errors).length || Object.keys(serviceErrors).length) return;
    setBusy(true);
    try {
      const body: Record<string, unknown> = {
        name: f.name.trim() || f.name_ar.trim(),
        name_ar: f.name_ar.trim(),
        code: f.code.trim(),
        barcode: cleanCode(f.barcode),
        category: f.category.trim(),
        unit: f.unit.trim(),
        type: f.type,
        price: Number(f.price),
        tax_rate: Number(f.tax_rate),
        cost_price: f.cost_price.trim() ? Number(f.cost_price) : 0,
        track_stock: f.type === "product" && f.track_stock,
      };
      // A service sells by its periods and options; a product has none.
      if (f.type === "service") Object.assign(body, choicesBody(choices));
      else if (choices.periods.length || choices.options.length) Object.assign(body, { service_periods: [], options: [] });
      if (!editing) {
        body.id = createId.current;
        if (f.stock_qty.trim()) body.stock_qty = Number(f.stock_qty);
      }
      const saved = await saveProduct(companyId, editing, body);
      notify(editing ? "حُفظ المنتج" : "أُضيف المنتج", "success");
      for (const k of ["products", "stock"]) void qc.invalidateQueries({ queryKey: [k, companyId] });
      if (!editing) navigate("/c/" + companyId + "/products/" + saved.id, { replace: true });
    } catch (e) {
      notify(errorText(e), "error");
    } finally {
      setBusy(false);
    }
  };

  const generate = async () => {
    if (!editing) return;
    try {
      const p = await makeBarcode(companyId, editing);
      set({ barcode: p.barcode ?? "" });
      notify("تم توليد باركود", "success");
    } catch (e) {
      notify(errorText(e), "error");
    }
  };

  if (product.error) return <LoadError error={product.error} onRetry={() => void product.refetch()} />;
  const field = (k: keyof Form, label: string, props: Record<string, unknown> = {}) => (
    <div className="dev-field">
      <label htmlFor={"pf-" + k}>{label}</label>
      <input id={"pf-" + k} value={String(f[k])} aria-invalid={shown && !!errors[k]} onChange={(e) => set({ [k]: e.target.value } as Partial<Form>)} {...props} />
      {shown && errors[k] && <p className="dev-error">{errors[k]}</p>}
    </div>
  );
  return (
    <div className="dev-page">
      <h1>{editing ? "تعديل منتج" : "منتج جديد"}</h1>
      <section>
        {field("name_ar", "الاسم بالعربية")}
        {field("name", "الاسم بالإنجليزية", { dir: "ltr" })}
        {field("code", "الرمز", { dir: "ltr" })}
        {field("barcode", "الباركود", { dir: "ltr" })}
        {editing && !f.barcode && (
          <button type="button" onClick={() => void generate()}>
            توليد باركود داخلي
          </button>
        )}
        {field("category", "الفئة")}
        {field("unit", "الوحدة", { maxLength: 30 })}
        <div className="dev-field">
          <label htmlFor="pf-type">النوع</label>
          <select id="pf-type" value={f.type} onChange={(e) => set({ type: e.target.value === "service" ? "service" : "product" })}>
            <option value="product">منتج</option>
            <option value="service">خدمة</option>
          </select>
        </div>
      </section>
      <section>
        {field("price", "السعر قبل الضريبة", { type: "number", min: 0, step: "0.001", dir: "ltr" })}
        <div className="dev-field">
          <label htmlFor="pf-tax">نسبة الضريبة</label>
          <select id="pf-tax" value={f.tax_rate} onChange={(e) => set({ tax_rate: e.target.value })}>
            {["16", "10", "8", "5", "4", "2", "1", "0"].map((r) => (
              <option key={r} value={r}>
                {r}%
              </option>
            ))}
          </select>
        </div>
        {field("cost_price", "التكلفة للوحدة", { type: "number", min: 0, step: "0.001", dir: "ltr" })}
      </section>
      {f.type === "service" && <ServiceChoicesFields value={choices} onChange={setChoices} productPrice={f.price} errors={serviceErrors} shown={shown} />}
      {f.type === "product" && (
        <section>
          <label className="dev-switch">
            <input type="checkbox" checked={f.track_stock} onChange={(e) => set({ track_stock: e.target.checked })} /> تتبّع المخزون
          </label>
          {!editing && f.track_stock && field("stock_qty", "الكمية الافتتاحية", { type: "number", step: "any", dir: "ltr" })}
          {editing && product.data && (
            <p>
              الكمية في المخزون: <span dir="ltr">{qtyText(product.data.stock_qty)}</span> <Link to={"/c/" + companyId + "/inventory"}>المخزون</Link>
            </p>
          )}
        </section>
      )}
      <div className="dev-footer">
        <button type="button" className="dev-primary" disabled={busy} aria-busy={busy} onClick={() => void save()}>
          حفظ
        </button>
      </div>
    </div>
  );
}
