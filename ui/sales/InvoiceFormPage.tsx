// The InvoiceFormPage screen (the sales document editor).
export { InvoiceFormPage as default, InvoiceFormPage } from "./FormPages";
