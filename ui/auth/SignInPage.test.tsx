import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";

const facade = vi.hoisted(() => {
  let listener: ((u: unknown) => void) | null = null;
  return {
    init: vi.fn(() => Promise.resolve(null as unknown)),
    signIn: vi.fn<(e: string, p: string) => Promise<unknown>>(),
    emit: (u: unknown) => listener?.(u),
    subscribe: (l: (u: unknown) => void) => {
      listener = l;
      return () => (listener = null);
    },
  };
});
vi.mock("./auth", () => ({ auth: { init: facade.init, signIn: facade.signIn, subscribe: facade.subscribe, signOut: vi.fn() } }));

import { AuthProvider, useAuth } from "./AuthProvider";
import { SignInPage } from "./SignInPage";

function Where() {
  const loc = useLocation();
  return <p data-testid="where">{loc.pathname + loc.search}</p>;
}

function renderAt(url: string) {
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <AuthProvider>
        <MemoryRouter initialEntries={[url]}>
          <Routes>
            <Route path="/signin" element={<SignInPage />} />
            <Route path="*" element={<Where />} />
          </Routes>
        </MemoryRouter>
      </AuthProvider>
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  facade.init.mockReset().mockResolvedValue(null);
  facade.signIn.mockReset();
});

describe("sign-in page", () => {
  it("validates after blur and submit, and sends the trimmed e-mail", async () => {
    const user = userEvent.setup();
    facade.signIn.mockImplementation(async (email) => {
      const u = { id: "u1", email };
      facade.emit(u);
      return u;
    });
    renderAt("/signin?next=%2Fc%2F1%2Finvoices");
    const email = await screen.findByLabelText("البريد الإلكتروني");
    await user.click(email);
    await user.tab();
    expect(screen.getByText("البريد الإلكتروني مطلوب")).toBeInTheDocument();
    await user.type(email, "  owner@kestrim ");
    await user.click(screen.getByRole("button", { name: "دخول" }));
    expect(screen.getByText("اكتب بريداً إلكترونياً صحيحاً، مثل name@company.jo")).toBeInTheDocument();
    expect(screen.getByText("كلمة المرور مطلوبة")).toBeInTheDocument();
    await user.clear(email);
    await user.type(email, "  owner@kestrim.jo ");
    await user.type(screen.getByLabelText("كلمة المرور"), "secret-pass");
    await user.click(screen.getByRole("button", { name: "دخول" }));
    expect(facade.signIn).toHaveBeenCalledWith("owner@kestrim.jo", "secret-pass");
    expect(await screen.findByTestId("where")).toHaveTextContent("/c/1/invoices");
  });

  it.each([
    ["a wrong password", "البريد الإلكتروني أو كلمة المرور غير صحيحة.", "البريد الإلكتروني أو كلمة المرور غير صحيحة."],
    ["a chunk that failed to load", "Failed to fetch dynamically imported module: /assets/x.js", "تعذّر الاتصال بالخادم. تحقّق من الإنترنت وحاول مجدداً."],
    ["a missing client key", "supabaseKey is required.", "تعذّر تسجيل الدخول. حاول مجدداً بعد قليل."],
  ])("shows one Arabic error for %s, clears the password and focuses it", async (_n, thrown, shown) => {
    const user = userEvent.setup();
    facade.signIn.mockRejectedValue(new Error(thrown));
    renderAt("/signin");
    await user.type(await screen.findByLabelText("البريد الإلكتروني"), "owner@kestrim.jo");
    const password = screen.getByLabelText("كلمة المرور");
    await user.type(password, "wrong");
    await user.click(screen.getByRole("button", { name: "إظهار كلمة المرور" }));
    expect(password).toHaveAttribute("type", "text");
    await user.click(screen.getByRole("button", { name: "دخول" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(screen.queryByText("كلمة المرور مطلوبة")).toBeNull();
    expect(password).toHaveValue("");
    expect(password).toHaveFocus();
    expect(screen.getByLabelText("البريد الإلكتروني")).toHaveValue("owner@kestrim.jo");
  });

  it("shows the replaced-session note once", async () => {
    sessionStorage.setItem("kestrim.sessionReplaced", "سُجّل دخولك من جهاز آخر");
    renderAt("/signin");
    expect(await screen.findByText("سُجّل دخولك من جهاز آخر")).toHaveAttribute("role", "status");
    expect(sessionStorage.getItem("kestrim.sessionReplaced")).toBeNull();
  });

  it("sends a signed-in user to a safe target only", async () => {
    facade.init.mockResolvedValue({ id: "u1", email: "a@b.jo" });
    renderAt("/signin?next=%2F%2Fevil.example");
    expect(await screen.findByTestId("where")).toHaveTextContent(/^\/$/);
  });
});

describe("useAuth", () => {
  it("throws outside the provider", () => {
    const Probe = () => {
      useAuth();
      return null;
    };
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow("useAuth outside AuthProvider");
  });
});
