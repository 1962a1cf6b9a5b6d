// The settings sections: this folder's own ("device", "pos"), the others by
// their screen module as it lands, and the hub where a section has no screen
// yet ("settings" lands on "company", which is the hub until its screen comes).
import { useParams } from "react-router";
import { screen } from "../routes/screens";
import { useOptionalCompany } from "../routes/company-context";
import { useTillCompany } from "../pos/till-frame";
import DeviceSettingsPage from "./DeviceSettingsPage";
import CashierSettingsPage from "../pos/CashierSettingsPage";
import TemplatesPage from "../printing/TemplatesPage";
import { SECTION_SCREENS, SettingsHub, SettingsNav, hubSections, sectionAvailable, sectionLabel } from "./SettingsHub";
import "./device.css";

function SectionBody({ section }: { section: string }) {
  if (section === "device") return <DeviceSettingsPage />;
  if (section === "pos") return <CashierSettingsPage />;
  if (section === "templates") return <TemplatesPage />;
  const Screen = screen(SECTION_SCREENS[section]);
  return <Screen />;
}

export default function SettingsPage() {
  const { section = "company" } = useParams();
  const { link } = useTillCompany();
  const isOwner = useOptionalCompany()?.isOwner ?? false;
  const sections = hubSections(isOwner);
  if (!sectionAvailable(section)) {
    return (
      <div className="settings-page">
        <SettingsHub sections={sections} missing={section === "company" ? null : (sectionLabel(section) ?? section)} link={link} />
      </div>
    );
  }
  return (
    <div className="settings-page">
      <SettingsNav sections={sections} current={section} link={link} />
      <SectionBody section={section} />
    </div>
  );
}
