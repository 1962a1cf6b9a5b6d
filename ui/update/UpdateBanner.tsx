// The update notice in the frame's banner stack.
import { useBannerSummary } from "../routes/banners";
import { UpdateNotice } from "./UpdateOverlay";
import { useUpdateState } from "./use-update";

export function UpdateBanner() {
  const s = useUpdateState();
  const showing = !!s.available && s.dismissedVersion !== s.available.version;
  useBannerSummary("update", "يتوفر إصدار جديد من كسترم", showing);
  return <UpdateNotice />;
}

export default UpdateBanner;
