import { fetchMock, json } from "../test/fetch-mock";

const stored = JSON.stringify({
  access_token: "acc-u1",
  refresh_token: "ref-u1",
  token_type: "bearer",
  expires_in: 3600,
  expires_at: Math.floor(Date.now() / 1000) + 3600,
  user: { id: "u1", email: "owner@kestrim.jo", aud: "authenticated", user_metadata: {}, app_metadata: {} },
});

// Fresh modules per case: the vault's cache and the query client are module state.
async function bootedWith(session: string | null) {
  vi.resetModules();
  window.__KESTRIM_BRIDGE__ = { invoke: (cmd: string) => Promise.resolve(cmd === "secure_session_get" ? session : null) };
  await (await import("../auth/vault-storage")).preloadVault();
  const start = await import("./start");
  await start.afterBoot();
  return start.queryClientForTests();
}

afterEach(() => {
  delete window.__KESTRIM_BRIDGE__;
});

describe("afterBoot", () => {
  it("asks for the user record with the vault's session before anything renders", async () => {
    fetchMock.on("GET", "/v1/me", json({ user: { email: "owner@kestrim.jo" }, companies: [] }), 1);
    const queryClient = await bootedWith(stored);
    const me = fetchMock.calls().filter((c) => c.path === "/v1/me");
    expect(me).toHaveLength(1);
    expect(me[0].headers.authorization).toBe("Bearer acc-u1");
    expect(queryClient.getQueryData(["me"])).toMatchObject({ user: { email: "owner@kestrim.jo" }, companies: [] });
  });

  it("asks nothing when the vault holds no session", async () => {
    // Any request would be unhandled and fail the test.
    const queryClient = await bootedWith(null);
    expect(fetchMock.calls()).toHaveLength(0);
    expect(queryClient.getQueryData(["me"])).toBeUndefined();
  });
});
