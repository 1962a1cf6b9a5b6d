// The annual pack lives in the hub now.
import { Navigate } from "react-router";
import { useCompany } from "../../routes/company-context";

export function AnnualPackPage() {
  const { companyId } = useCompany();
  return <Navigate to={`/c/${companyId}/reports`} replace />;
}

export default AnnualPackPage;
