// The address space inside a company ("/c/:companyId/..."), as data: the
// router builds its routes from it and prefetch finds screens with it.
import { matchPath } from "react-router";

export interface RecordBack {
  /** The list the not-found card leads back to (company-relative). */
  to: string;
  label: string;
}

export type CompanyRoute =
  | { path: string; screen: string; record?: RecordBack; props?: Record<string, string> }
  | { path: string; redirect: string };

const INVOICES: RecordBack = { to: "/invoices", label: "كل الفواتير" };
const RECEIPTS: RecordBack = { to: "/receipts", label: "كل السندات" };
const CUSTOMERS: RecordBack = { to: "/customers", label: "كل العملاء" };
const CHEQUES: RecordBack = { to: "/cheques", label: "كل الشيكات" };
const POS_SESSIONS: RecordBack = { to: "/pos/sessions", label: "كل الفترات" };
const POS_TRANSACTIONS: RecordBack = { to: "/pos/transactions", label: "كل العمليات" };
const SUPPLIERS: RecordBack = { to: "/suppliers", label: "كل الموردين" };
const PURCHASES: RecordBack = { to: "/purchases", label: "كل فواتير الشراء" };
const SUPPLIER_PAYMENTS: RecordBack = { to: "/supplier-payments", label: "كل السندات" };
const EXPENSES: RecordBack = { to: "/expenses", label: "كل المصاريف" };
const JOURNAL: RecordBack = { to: "/journal", label: "كل القيود" };

const s = (path: string, screen: string, record?: RecordBack): CompanyRoute => ({ path, screen, record });
const r = (path: string, redirect: string): CompanyRoute => ({ path, redirect });

export const COMPANY_ROUTES: readonly CompanyRoute[] = [
  // Start
  s("dashboard", "Dashboard"),
  r("switch", "../dashboard"),
  s("account", "AccountPage"),
  s("help/new-system", "NewSystemHelp"),
  s("soon/:id", "ComingSoon"),
  // Sales
  s("invoices", "InvoicesList"),
  s("invoices/new", "InvoiceFormPage"),
  s("invoices/:id", "InvoiceDetail", INVOICES),
  s("invoices/:id/edit", "InvoiceFormPage", INVOICES),
  s("invoices/:id/credit-note", "CreditNoteFormPage", INVOICES),
  s("credit-notes", "CreditNotesList"),
  s("credit-notes/jofotara", "JoFotaraCreditNotePage"),
  s("subscriptions", "SubscriptionsPage"),
  s("quotes", "QuotesList"),
  s("quotes/new", "QuoteFormPage"),
  s("quotes/:id/edit", "QuoteFormPage"),
  s("quotes/:id", "QuoteDetailPage"),
  s("receipts", "ReceiptsList"),
  s("receipts/new", "ReceivePaymentPage"),
  s("receipts/:id", "ReceiptDetailPage", RECEIPTS),
  s("receipts/:id/edit", "ReceiptEditPage", RECEIPTS),
  s("customers", "CustomersList"),
  s("customers/new", "CustomerFormPage"),
  s("customers/:id/edit", "CustomerFormPage", CUSTOMERS),
  s("customers/:id", "CustomerDetailPage", CUSTOMERS),
  // Cash
  s("cheques", "ChequesList"),
  s("cheques/new", "IssueChequePage"),
  s("cheques/batch", "ChequeBatchPage"),
  s("cheques/schedule", "ChequesSchedulePage"),
  s("cheques/:id", "ChequeDetailPage", CHEQUES),
  s("banks", "BanksPage"),
  // Point of sale
  s("pos", "CashierPage"),
  s("pos/sessions", "PosSessionsList"),
  s("pos/sessions/:id", "PosSessionPage", POS_SESSIONS),
  s("pos/batch", "PosBatchPage"),
  s("pos/transactions", "PosTransactionsList"),
  s("pos/transactions/:id", "PosTransactionDetailPage", POS_TRANSACTIONS),
  s("pos/transactions/:id/refund", "PosRefundPage", POS_TRANSACTIONS),
  // Purchases
  s("suppliers", "SuppliersList"),
  s("suppliers/new", "SupplierFormPage"),
  s("suppliers/:id/edit", "SupplierFormPage", SUPPLIERS),
  s("suppliers/:id", "SupplierDetailPage", SUPPLIERS),
  s("purchases", "PurchasesList"),
  s("purchases/new", "PurchaseFormPage"),
  s("purchases/returns/new", "StandaloneReturnPage"),
  s("purchases/:id", "PurchaseDetailPage", PURCHASES),
  s("purchases/:id/edit", "PurchaseEditPage", PURCHASES),
  s("purchase-orders", "PurchaseOrdersList"),
  s("purchase-orders/new", "PurchaseOrderFormPage"),
  s("purchase-orders/:id/edit", "PurchaseOrderFormPage"),
  s("purchase-orders/:id", "PurchaseOrderDetailPage"),
  s("supplier-payments", "SupplierPaymentsList"),
  s("supplier-payments/new", "SupplierPaymentFormPage"),
  r("supplier-payments/payable", "../supplier-payments/new"),
  s("supplier-payments/:id", "SupplierPaymentDetailPage", SUPPLIER_PAYMENTS),
  s("expenses", "ExpensesList"),
  s("expenses/new", "ExpenseFormPage"),
  r("expenses/categories", "../settings/expense-categories"),
  s("expenses/:id", "ExpenseDetailPage", EXPENSES),
  // Inventory
  s("products", "ProductsList"),
  s("products/new", "ProductFormPage"),
  s("products/:id", "ProductFormPage"),
  s("inventory", "InventoryPage"),
  s("inventory/transfer", "StockTransferPage"),
  s("inventory/count", "StockCountPage"),
  s("inventory/labels", "LabelsPage"),
  s("warehouses", "WarehousesPage"),
  // Accounting
  s("accounts", "AccountsPage"),
  // Chart ids are not UUIDs (the default chart keys accounts by code): the ledger answers its own not-found.
  s("accounts/:id", "LedgerPage"),
  s("journal", "JournalList"),
  s("journal/new", "ManualJournalPage"),
  s("journal/:id", "JournalDetailPage", JOURNAL),
  s("opening-balances", "OpeningBalancesPage"),
  s("fiscal-years", "FiscalYearsPage"),
  r("statements", "trial-balance"),
  s("statements/:kind", "StatementsPage"),
  // Reports
  s("vat", "VatReportPage"),
  s("reports/vat", "VatReportPage"),
  s("reports", "ReportsHub"),
  s("reports/sales", "SalesReportPage"),
  s("reports/invoices", "SalesDocumentsReportPage"),
  s("reports/pos", "PosSalesReportPage"),
  s("reports/without-journal", "DocumentsWithoutJournalPage"),
  s("reports/monthly", "MonthlyIncomePage"),
  s("reports/analysis", "AnalysisReportPage"),
  s("reports/aging", "AgingReportPage"),
  s("reports/cash", "CashFlowPage"),
  s("reports/comparative", "ComparativePage"),
  s("reports/annual-pack", "AnnualPackPage"),
  s("reports/daily", "DailyReportPage"),
  s("reports/returns", "ReturnsReportPage"),
  s("reports/suppliers", "PayablesAgingPage"),
  s("reports/cheque-clearings", "ChequeClearingsPage"),
  s("reports/statement", "StatementPage"),
  s("reports/profit", "ProfitReportPage"),
  s("reports/purchases", "PurchasesReportPage"),
  s("reports/inventory", "InventoryReportsPage"),
  // Other modules
  s("payroll", "PayrollPage"),
  s("payroll/employees", "EmployeesPage"),
  s("payroll/employees/:id", "EmployeeDetailPage"),
  s("projects", "ProjectsPage"),
  s("projects/:id", "ProjectDetailPage"),
  s("appointments", "AppointmentsPage"),
  s("support", "SupportPage"),
  s("support/new", "SupportPage"),
  s("support/:id", "SupportTicketPage"),
  // Settings
  r("settings", "company"),
  s("settings/:section", "SettingsPage"),
  s("*", "NotFound"),
];

export const SETTINGS_SECTION_KEYS = [
  "company", "numbering", "tax", "team", "roles", "modules", "activity", "notifications", "pos", "currencies",
  "expense-categories", "templates", "profile", "imports", "backups", "jofotara", "support-access", "v2", "device",
] as const;

/** Top-level addresses outside any company, and the screen each shows. */
export const TOP_ROUTES: ReadonlyArray<{ path: string; screen: string; props?: Record<string, string> }> = [
  { path: "/signin", screen: "SignInPage" },
  { path: "/register", screen: "RegisterPage" },
  { path: "/invite", screen: "InvitePage" },
  { path: "/forgot-password", screen: "ForgotPasswordPage" },
  { path: "/view/invoice/:token", screen: "SharedDocumentPage", props: { kind: "invoice" } },
  { path: "/view/quote/:token", screen: "SharedDocumentPage", props: { kind: "quote" } },
  { path: "/auth/handoff", screen: "HandoffPage" },
  { path: "/auth/handoff/begin", screen: "HandoffBeginPage" },
  { path: "/auth/handoff/to-live", screen: "HandoffToLivePage" },
];

/** Addresses that never prefetch a screen at start-up. */
export function isNoPrefetchAddress(pathname: string): boolean {
  return (
    /^\/(register|invite|forgot-password|view|auth)(\/|$)/.test(pathname) ||
    /^\/c\/[^/]+\/?$/.test(pathname) && !/^\/c\/[0-9a-f-]{36}\/?$/i.test(pathname)
  );
}

/** The screen that an address will show, or null (redirects, unknown). */
export function screenForPath(pathname: string): string | null {
  for (const t of TOP_ROUTES) if (matchPath(t.path, pathname)) return t.screen;
  const m = /^\/c\/[^/]+\/?(.*)$/.exec(pathname);
  if (!m) return null;
  const rest = m[1].replace(/\/+$/, "") || "dashboard";
  for (const route of COMPANY_ROUTES) {
    if (route.path === "*") continue;
    if (matchPath({ path: "/" + route.path, end: true }, "/" + rest)) return "screen" in route ? route.screen : null;
  }
  return "NotFound";
}
