import { fetchMock, json } from "../test/fetch-mock";

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

let shellCalls: { cmd: string; args?: Record<string, unknown> }[];
function shell(answer: Invoke): void {
  shellCalls = [];
  window.__KESTRIM_BRIDGE__ = {
    invoke: (cmd, args) => {
      shellCalls.push({ cmd, args });
      return answer(cmd, args);
    },
  };
}

async function fresh() {
  vi.resetModules();
  const vault = await import("./vault-storage");
  const { auth } = await import("./auth");
  const notices = await import("../boot/notices");
  return { vault, auth, notices };
}

const tick = (ms = 0) => new Promise((r) => setTimeout(r, ms));

function storedSession(id = "u1", email = "owner@kestrim.jo"): string {
  return JSON.stringify({
    access_token: "acc-" + id,
    refresh_token: "ref-" + id,
    token_type: "bearer",
    expires_in: 3600,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    user: { id, email, aud: "authenticated", user_metadata: { email_verified: true }, app_metadata: {} },
  });
}

function tokenAnswer(id = "u1", email = "owner@kestrim.jo") {
  const s = JSON.parse(storedSession(id, email));
  return json(s);
}

afterEach(() => {
  delete window.__KESTRIM_BRIDGE__;
  vi.restoreAllMocks();
});

describe("vault adapter", () => {
  it("never lets an older vault read overwrite a newer write", async () => {
    let answerRead!: (v: unknown) => void;
    shell((cmd) => (cmd === "secure_session_get" ? new Promise((r) => (answerRead = r)) : Promise.resolve(null)));
    const { vault } = await fresh();
    const read = vault.preloadVault();
    vault.vaultStorage.setItem(vault.SESSION_KEY, "new-session");
    answerRead("old-session");
    await read;
    expect(vault.vaultStorage.getItem(vault.SESSION_KEY)).toBe("new-session");
    vault.vaultStorage.removeItem(vault.SESSION_KEY);
    expect(vault.hasStoredSession()).toBe(false);
  });

  it("sends vault writes to the shell one after another, in the order made", async () => {
    const log: string[] = [];
    shell(async (cmd) => {
      log.push("start " + cmd);
      await tick(cmd === "secure_session_set" ? 20 : 0);
      log.push("end " + cmd);
      return null;
    });
    const { vault } = await fresh();
    vault.vaultStorage.setItem(vault.SESSION_KEY, "refreshed");
    vault.vaultStorage.removeItem(vault.SESSION_KEY);
    await vault.vaultWritesSettled();
    expect(log).toEqual(["start secure_session_set", "end secure_session_set", "start secure_session_clear", "end secure_session_clear"]);
  });

  it("warns once when the vault cannot be written and keeps the session in memory", async () => {
    shell(() => Promise.reject("keystore: locked"));
    const { vault, notices } = await fresh();
    const seen: string[] = [];
    notices.onNotice((n) => seen.push(n.text));
    vault.vaultStorage.setItem(vault.SESSION_KEY, "a");
    vault.vaultStorage.setItem(vault.SESSION_KEY, "b");
    await vault.vaultWritesSettled();
    expect(seen).toEqual([vault.VAULT_WRITE_FAILED_AR]);
    expect(vault.vaultStorage.getItem(vault.SESSION_KEY)).toBe("b");
  });

  it("keeps other keys in memory only", async () => {
    shell(() => Promise.resolve(null));
    const { vault } = await fresh();
    vault.vaultStorage.setItem("kestrim.web.auth-code-verifier", "v");
    expect(vault.vaultStorage.getItem("kestrim.web.auth-code-verifier")).toBe("v");
    expect(shellCalls).toEqual([]);
  });
});

describe("auth facade", () => {
  it("signs in a user whose vault answer came after boot stopped waiting", async () => {
    let answerRead!: (v: unknown) => void;
    shell((cmd) => (cmd === "secure_session_get" ? new Promise((r) => (answerRead = r)) : Promise.resolve(null)));
    const { vault, auth } = await fresh();
    const users: unknown[] = [];
    auth.subscribe((u) => users.push(u));
    void vault.preloadVault();
    vault.markBootSettled();
    expect(await auth.init()).toBeNull();
    answerRead(storedSession());
    await vi.waitFor(() => expect(users).toContainEqual({ id: "u1", email: "owner@kestrim.jo" }));
    expect(await auth.accessToken()).toBe("acc-u1");
  });

  it("shows the Arabic text for a wrong password and writes nothing to the vault", async () => {
    shell(() => Promise.resolve(null));
    fetchMock.on("POST", "/auth/v1/token", json({ code: "invalid_credentials", message: "Invalid login credentials" }, 400));
    const { auth } = await fresh();
    await expect(auth.signIn("owner@kestrim.jo", "wrong")).rejects.toThrow("البريد الإلكتروني أو كلمة المرور غير صحيحة.");
    expect(shellCalls.filter((c) => c.cmd === "secure_session_set")).toEqual([]);
    const { signInBarrier } = await import("./barrier");
    expect(signInBarrier.isOpen()).toBe(false);
  });

  it("stores the session in the vault and claims it for this device", async () => {
    shell(() => Promise.resolve(null));
    fetchMock.on("POST", "/auth/v1/token", tokenAnswer());
    fetchMock.on("POST", "/v1/me/session/claim", json({}, 204));
    const { auth, vault } = await fresh();
    await expect(auth.signIn("owner@kestrim.jo", "secret-pass")).resolves.toEqual({ id: "u1", email: "owner@kestrim.jo" });
    await vault.vaultWritesSettled();
    const set = shellCalls.find((c) => c.cmd === "secure_session_set");
    expect(JSON.parse(set!.args!.value as string).refresh_token).toBe("ref-u1");
    const claim = fetchMock.calls().find((c) => c.path === "/v1/me/session/claim")!;
    expect(claim.headers.authorization).toBe("Bearer acc-u1");
    expect(claim.body).toMatchObject({ platform: "web", device_name: expect.any(String), device_id: localStorage.getItem("kestrim.deviceId") });
  });

  it.each([
    ["replaced", json({ code: "session_replaced", detail_ar: "سُجّل دخولك من جهاز آخر" }, 401)],
    ["refused", json({ code: "unauthorized" }, 401)],
    ["failing", json({}, 500)],
  ])("keeps the new session when its claim is %s", async (_n, answer) => {
    shell(() => Promise.resolve(null));
    fetchMock.on("POST", "/auth/v1/token", tokenAnswer());
    fetchMock.on("POST", "/v1/me/session/claim", answer);
    const { auth, vault } = await fresh();
    await expect(auth.signIn("owner@kestrim.jo", "secret-pass")).resolves.toEqual({ id: "u1", email: "owner@kestrim.jo" });
    await vault.vaultWritesSettled();
    expect(await auth.accessToken()).toBe("acc-u1");
    expect(shellCalls.map((c) => c.cmd)).not.toContain("secure_session_clear");
  });

  it("clears the session, the vault and the drafts on sign-out even when the service fails", async () => {
    shell((cmd) => Promise.resolve(cmd === "secure_session_get" ? storedSession() : null));
    fetchMock.on("POST", "/auth/v1/logout", () => Promise.reject(new TypeError("Failed to fetch")));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { auth, vault } = await fresh();
    await vault.preloadVault();
    const users: unknown[] = [];
    expect(await auth.init()).toMatchObject({ id: "u1" });
    auth.subscribe((u) => users.push(u));
    localStorage.setItem("kestrim.draft.invoice.c1", "{}");
    localStorage.setItem("kestrim.draft.owner", "u1");
    await auth.signOut();
    expect(vault.hasStoredSession()).toBe(false);
    expect(shellCalls.map((c) => c.cmd)).toContain("secure_session_clear");
    expect(await auth.accessToken()).toBeNull();
    expect(users.at(-1)).toBeNull();
    expect(localStorage.getItem("kestrim.draft.invoice.c1")).toBeNull();
    expect(localStorage.getItem("kestrim.draft.owner")).toBeNull();
  });

  it("keeps the drafts on a forced sign-out", async () => {
    shell((cmd) => Promise.resolve(cmd === "secure_session_get" ? storedSession() : null));
    fetchMock.on("POST", "/auth/v1/logout", new Response(null, { status: 204 }));
    const { auth, vault } = await fresh();
    await vault.preloadVault();
    await auth.init();
    localStorage.setItem("kestrim.draft.quote.c1", "{}");
    await auth.signOut({ forced: true });
    expect(vault.hasStoredSession()).toBe(false);
    expect(localStorage.getItem("kestrim.draft.quote.c1")).toBe("{}");
  });

  it.each([
    ["cannot be reached", () => Promise.reject(new TypeError("Failed to fetch")), "unreachable"],
    ["rejects the token", () => json({ code: "refresh_token_not_found", message: "Invalid Refresh Token" }, 400), false],
  ] as const)("a refresh the service %s ends as %s", async (_n, answer, outcome) => {
    shell((cmd) => Promise.resolve(cmd === "secure_session_get" ? storedSession() : null));
    fetchMock.on("POST", "/auth/v1/token", answer);
    const { auth, vault } = await fresh();
    await vault.preloadVault();
    await auth.init();
    // The client retries an unreachable service for up to 30 s before giving up,
    // logging each failed attempt.
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(console, "log").mockImplementation(() => undefined);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const result = auth.refresh().catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(40_000);
    vi.useRealTimers();
    if (outcome === "unreachable") {
      expect(await result).toMatchObject({ name: "AuthUnreachableError" });
      expect(vault.hasStoredSession()).toBe(true);
    } else {
      expect(await result).toBe(false);
    }
  });
});

describe("password change", () => {
  async function signedIn() {
    shell((cmd) => Promise.resolve(cmd === "secure_session_get" ? storedSession() : null));
    const { auth, vault } = await fresh();
    await vault.preloadVault();
    await auth.init();
    return auth;
  }

  it("names a wrong current password", async () => {
    fetchMock.on("POST", "/auth/v1/token", json({ code: "invalid_credentials", message: "Invalid login credentials" }, 400));
    const auth = await signedIn();
    await expect(auth.changePassword("wrong", "new-password-1")).rejects.toThrow("كلمة المرور الحالية غير صحيحة.");
  });

  it("maps the service's refusal of the new password", async () => {
    fetchMock.on("POST", "/auth/v1/token", tokenAnswer());
    fetchMock.on("PUT", "/auth/v1/user", json({ code: "same_password", message: "New password should be different from the old password." }, 422));
    const auth = await signedIn();
    await expect(auth.changePassword("old-pass", "old-pass")).rejects.toThrow("كلمة المرور الجديدة يجب أن تختلف عن الحالية.");
  });

  it.each([
    [new Response(null, { status: 204 }), true],
    [json({ message: "boom" }, 500), false],
  ])("reports whether the other sessions were ended", async (logout, ended) => {
    fetchMock.on("POST", "/auth/v1/token", tokenAnswer());
    fetchMock.on("PUT", "/auth/v1/user", json(JSON.parse(storedSession()).user));
    fetchMock.on("POST", "/auth/v1/logout", logout);
    const auth = await signedIn();
    await expect(auth.changePassword("old-pass", "new-password-1")).resolves.toEqual({ othersSignedOut: ended });
    const call = fetchMock.calls().find((c) => c.path === "/auth/v1/logout")!;
    expect(new URL(call.url).searchParams.get("scope")).toBe("others");
  });
});

describe("a stalled auth service", () => {
  it("ends the sign-in with the network text instead of holding it", async () => {
    shell(() => Promise.resolve(null));
    fetchMock.on(
      "POST",
      "/auth/v1/token",
      (call) =>
        new Promise((_r, reject) =>
          call.init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
        ),
    );
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { auth } = await fresh();
    const { AUTH_TIMEOUT_MS } = await import("./supabase-session");
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const result = auth.signIn("owner@kestrim.jo", "secret-pass").catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(AUTH_TIMEOUT_MS + 1);
    vi.useRealTimers();
    expect(await result).toMatchObject({ message: "تعذّر الاتصال بالخادم. تحقّق من الإنترنت وحاول مجدداً." });
  });
});
