// The CreditNoteFormPage screen (the sales document editor).
export { CreditNoteFormPage as default, CreditNoteFormPage } from "./FormPages";
