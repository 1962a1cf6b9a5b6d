import { onNotice, type Notice } from "../boot/notices";
import { installExternalLinks, OPEN_FAILED_AR, openExternal } from "./links";

let calls: { cmd: string; args: unknown }[];
let answer: () => Promise<unknown>;
let uninstall: () => void;
let notices: Notice[];
let offNotice: () => void;

beforeEach(() => {
  calls = [];
  answer = () => Promise.resolve(null);
  window.__KESTRIM_BRIDGE__ = {
    invoke: (cmd: string, args?: unknown) => {
      calls.push({ cmd, args });
      return answer();
    },
  };
  uninstall = installExternalLinks();
  notices = [];
  offNotice = onNotice((n) => notices.push(n));
  window.history.replaceState({ usr: null, key: "start", idx: 3 }, "", "/c/1/dashboard");
});

afterEach(() => {
  uninstall();
  offNotice();
  delete window.__KESTRIM_BRIDGE__;
  document.body.innerHTML = "";
});

function link(href: string, attrs: Record<string, string> = {}): HTMLElement {
  const a = document.createElement("a");
  a.setAttribute("href", href);
  for (const [k, v] of Object.entries(attrs)) a.setAttribute(k, v);
  const span = document.createElement("span");
  a.appendChild(span);
  document.body.appendChild(a);
  return span;
}

function click(el: HTMLElement, init: MouseEventInit = {}, type = "click"): MouseEvent {
  const e = new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init });
  el.dispatchEvent(e);
  return e;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("link interception", () => {
  it("hands another site's https link to open_external and cancels it", async () => {
    const e = click(link("https://wa.me/962791234567"));
    await flush();
    expect(e.defaultPrevented).toBe(true);
    expect(calls).toEqual([{ cmd: "open_external", args: { url: "https://wa.me/962791234567" } }]);
  });

  const untouched: [string, string, Record<string, string>][] = [
    ["javascript: link", "javascript:void(0)", {}],
    ["blob: link", "blob:http://localhost/abc", {}],
    ["download anchor", "https://example.com/file.pdf", { download: "" }],
    ["plain in-app link", "/c/1/invoices", {}],
  ];
  it.each(untouched)("leaves a %s to the web view", async (_name, href, attrs) => {
    const e = click(link(href, attrs));
    await flush();
    expect(e.defaultPrevented).toBe(false);
    expect(calls).toEqual([]);
  });

  it("keeps a ctrl-click or target=_blank on an in-app link in the one window", async () => {
    const states: unknown[] = [];
    const onPop = (e: PopStateEvent) => states.push(e.state);
    window.addEventListener("popstate", onPop);
    const e = click(link("/c/1/invoices?x=1#top"), { ctrlKey: true });
    click(link("/c/1/customers", { target: "_blank" }), {}, "click");
    window.removeEventListener("popstate", onPop);
    expect(e.defaultPrevented).toBe(true);
    expect(window.location.pathname).toBe("/c/1/customers");
    expect(states[0]).toMatchObject({ usr: null, idx: 4 });
    expect(states[1]).toMatchObject({ usr: null, idx: 5 });
    expect((states[0] as { key: string }).key).toMatch(/^[0-9a-z]{8}$/);
    expect(calls).toEqual([]);
  });

  it("replaces window.open: outside goes to the browser, about:blank does nothing, always null", async () => {
    expect(window.open("https://example.com/x")).toBeNull();
    expect(window.open("about:blank")).toBeNull();
    expect(window.open("")).toBeNull();
    await flush();
    expect(calls.map((c) => c.args)).toEqual([{ url: "https://example.com/x" }]);
  });

  it("installs once and restores window.open on uninstall", () => {
    const own = window.open;
    expect(installExternalLinks()).toBe(uninstall);
    uninstall();
    expect(window.open).not.toBe(own);
  });
});

describe("openExternal", () => {
  it("refuses other protocols without calling the shell", async () => {
    expect(await openExternal("ftp://example.com")).toBe(false);
    expect(await openExternal("http://example.com")).toBe(false);
    expect(calls).toEqual([]);
  });

  it.each([
    ["a cancelled choice", "cancelled", 0],
    ["a refusal", "host_not_allowed", 1],
  ])("after %s shows %i notices", async (_n, err, count) => {
    answer = () => Promise.reject(err);
    expect(await openExternal("mailto:a@b.jo")).toBe(false);
    expect(notices).toHaveLength(count);
    if (count) expect(notices[0]).toEqual({ text: OPEN_FAILED_AR, tone: "error" });
  });
});

describe("followUrl outside the shell", () => {
  it.each([
    ["another site over https", "https://app.kestrim.jo/api/v2-handoff?state=x", "https://app.kestrim.jo/api/v2-handoff?state=x"],
    ["plain http", "http://example.jo/a", "http://example.jo/a"],
    ["a script address", "javascript:alert(1)", null],
    ["a data address", "data:text/html,<script>alert(1)</script>", null],
    ["a file", "file:///etc/passwd", null],
  ])("%s", async (_n, url, expected) => {
    delete window.__KESTRIM_BRIDGE__;
    const assign = vi.fn();
    const { followUrl } = await import("./links");
    const loc = window.location;
    Object.defineProperty(window, "location", { configurable: true, value: { ...loc, href: loc.href, protocol: loc.protocol, host: loc.host, assign, replace: assign } });
    try {
      followUrl(url, "replace");
    } finally {
      Object.defineProperty(window, "location", { configurable: true, value: loc });
    }
    if (expected) expect(assign).toHaveBeenCalledWith(expected);
    else expect(assign).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
  });
});
