// The e-mail verification strip as a banner of the frame's stack: it
// registers its summary while it shows and can be hidden for 7 days.
import { useCallback, useState } from "react";
import { bannerHidden, EMAIL_BANNER_HIDE_MS, hideBanner, useBannerSummary } from "../routes/banners";
import { EmailVerifyStrip } from "./EmailVerification";

const NAME = "email";

export function EmailBanner() {
  const [hidden, setHidden] = useState(() => bannerHidden(NAME, EMAIL_BANNER_HIDE_MS));
  const [summary, setSummary] = useState<string | null>(null);
  const onShow = useCallback((s: string | null) => setSummary(s), []);
  useBannerSummary(NAME, summary ?? "", !hidden && summary !== null);
  if (hidden) return null;
  return (
    <EmailVerifyStrip
      onShow={onShow}
      onHide={() => {
        hideBanner(NAME);
        setHidden(true);
      }}
    />
  );
}
