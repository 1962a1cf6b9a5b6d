import { act, render, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { useState } from "react";
import { createMemoryRouter, RouterProvider, useLocation } from "react-router";
import { fetchMock, json } from "../test/fetch-mock";
import { usePagedList } from "./hooks";

vi.mock("../auth/auth", () => ({
  auth: { accessToken: () => Promise.resolve("tok"), refresh: async () => true, signOut: async () => undefined },
}));

let setFilter: (q: string) => void = () => undefined;

function List() {
  const [q, setQ] = useState("");
  setFilter = setQ;
  const list = usePagedList<{ id: string }>("invoices", "c1", "invoices", { size: 20, filters: { q } });
  const location = useLocation();
  return (
    <div>
      <span data-testid="search">{location.search}</span>
      <span data-testid="rows">{list.rows.map((r) => r.id).join(",")}</span>
      {list.staleWarning && <span>تعذّر تحديث القائمة</span>}
    </div>
  );
}

function mount(url: string) {
  const qc = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const router = createMemoryRouter([{ path: "/list", element: <List /> }], { initialEntries: [url] });
  render(
    <QueryClientProvider client={qc}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  return router;
}

const rowsOf = (page: number) => ({ rows: [{ id: "p" + page }], total: 100 });

describe("paged lists", () => {
  it("resets the page to 1 on a filter change right after a load", async () => {
    fetchMock.on("GET", "/v1/companies/c1/invoices", (call) => json(rowsOf(Number(new URL(call.url).searchParams.get("page")))));
    mount("/list?page=3");
    await waitFor(() => expect(screen.getByTestId("rows")).toHaveTextContent("p3"));
    act(() => setFilter("abc"));
    await waitFor(() => expect(screen.getByTestId("search")).toHaveTextContent(""));
    await waitFor(() => expect(screen.getByTestId("rows")).toHaveTextContent("p1"));
  });

  it("keeps the last rows with the stale strip when a later page fails", async () => {
    fetchMock.on("GET", "/v1/companies/c1/invoices", (call) =>
      new URL(call.url).searchParams.get("page") === "2" ? json({ title: "x" }, 500) : json(rowsOf(1)),
    );
    const router = mount("/list");
    await waitFor(() => expect(screen.getByTestId("rows")).toHaveTextContent("p1"));
    await act(() => router.navigate("/list?page=2"));
    expect(await screen.findByText("تعذّر تحديث القائمة")).toBeInTheDocument();
    expect(screen.getByTestId("rows")).toHaveTextContent("p1");
  });
});
