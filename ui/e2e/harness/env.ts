// What global set-up hands to the tests (through the environment, which the
// test workers inherit).
export interface E2eEnv {
  baseUrl: string;
  apiUrl: string;
  anonKey: string;
  email: string;
  password: string;
  dataFile: string;
  serverBin: string;
  skip: string | null;
}

export function e2eEnv(): E2eEnv {
  const e = process.env;
  return {
    baseUrl: e.KESTRIM_E2E_BASE_URL ?? "",
    apiUrl: e.KESTRIM_E2E_API_URL ?? "",
    anonKey: e.KESTRIM_E2E_ANON_KEY ?? "",
    email: e.KESTRIM_E2E_EMAIL ?? "",
    password: e.KESTRIM_E2E_PASSWORD ?? "",
    dataFile: e.KESTRIM_E2E_DATA ?? "",
    serverBin: e.KESTRIM_E2E_SERVER_BIN ?? "",
    skip: e.KESTRIM_E2E_SKIP || null,
  };
}
