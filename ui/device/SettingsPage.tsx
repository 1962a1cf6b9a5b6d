// The settings sections this folder provides ("device", "pos"); every other
// section shows the frame's "not available yet" page until its screen lands.
import { useParams } from "react-router";
import { NotAvailablePage } from "../routes/pages/NotAvailablePage";
import DeviceSettingsPage from "./DeviceSettingsPage";
import CashierSettingsPage from "../pos/CashierSettingsPage";

export default function SettingsPage() {
  const { section } = useParams();
  if (section === "device") return <DeviceSettingsPage />;
  if (section === "pos") return <CashierSettingsPage />;
  return <NotAvailablePage screen={"SettingsPage:" + (section ?? "")} />;
}
