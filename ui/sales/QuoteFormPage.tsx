// The QuoteFormPage screen (the sales document editor).
export { QuoteFormPage as default, QuoteFormPage } from "./FormPages";
