// Entry module: configuration, the auth client's creation, the query client,
// then the desktop boot, then the first render whatever boot did.
import { createRoot } from "react-dom/client";
import "./main.css";
import { config } from "./config";
import { scheduleClient } from "../auth/auth";
import { createQueryClient } from "../api/query-client";
import { App } from "./App";

void config;
scheduleClient();
const queryClient = createQueryClient();

function render(): void {
  const root = document.getElementById("root");
  if (root) createRoot(root).render(<App queryClient={queryClient} />);
}

import("./boot")
  .then((m) => m.bootDesktop())
  .catch(() => undefined)
  .finally(render);
