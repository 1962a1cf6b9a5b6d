// Boot mounts the update overlay from here, beside the router.
export { UpdateOverlay, default } from "../update/UpdateOverlay";
