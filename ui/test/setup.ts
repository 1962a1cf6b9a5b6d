// Vitest set-up: the network is mocked at the fetch boundary. A test declares
// the answers it expects with `mockFetch`; any other request fails the test.
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { fetchMock } from "./fetch-mock";

// findBy*/waitFor give up after 1 s by default, which a busy machine can
// exceed while a screen's module loads; the condition waited for is the same.
configure({ asyncUtilTimeout: 5_000 });

beforeEach(() => {
  fetchMock.install();
});

afterEach(() => {
  cleanup();
  const unhandled = fetchMock.uninstall();
  if (unhandled.length > 0) {
    throw new Error("unhandled requests:\n" + unhandled.join("\n"));
  }
  try {
    localStorage.clear();
    sessionStorage.clear();
  } catch {
    // jsdom without storage
  }
});
