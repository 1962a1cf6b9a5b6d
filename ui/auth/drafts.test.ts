import { bindDraftsToUser, clearDraftsOnSignOut, saveDraft } from "./drafts";

const keys = () => Object.keys(localStorage).sort();

describe("drafts bound to the user", () => {
  it("removes another user's drafts when a different account signs in", () => {
    localStorage.setItem("kestrim.draft.owner", "u-old");
    localStorage.setItem("kestrim.draft.invoice.c1", "{}");
    localStorage.setItem("kestrim.theme", "dark");
    bindDraftsToUser("u-new");
    expect(keys()).toEqual(["kestrim.draft.owner", "kestrim.theme"]);
    expect(localStorage.getItem("kestrim.draft.owner")).toBe("u-new");
  });

  it("without a recorded owner keeps only the active company's drafts", () => {
    localStorage.setItem("kestrim.activeCompany", "c1");
    localStorage.setItem("kestrim.draft.invoice.c1", "{}");
    localStorage.setItem("kestrim.draft.quote.c2", "{}");
    bindDraftsToUser("u1");
    expect(keys()).toEqual(["kestrim.activeCompany", "kestrim.draft.invoice.c1", "kestrim.draft.owner"]);
  });

  it("keeps the same user's drafts and refuses saves after a voluntary sign-out until the next sign-in", () => {
    bindDraftsToUser("u1");
    expect(saveDraft("invoice", "c1", { lines: [] })).toBe(true);
    bindDraftsToUser("u1");
    expect(localStorage.getItem("kestrim.draft.invoice.c1")).toBe('{"lines":[]}');
    sessionStorage.setItem("kestrim.signup.draft", "{}");
    clearDraftsOnSignOut();
    expect(keys()).toEqual([]);
    expect(sessionStorage.getItem("kestrim.signup.draft")).toBeNull();
    expect(saveDraft("quote", "c1", {})).toBe(false);
    bindDraftsToUser("u1");
    expect(saveDraft("quote", "c1", {})).toBe(true);
  });
});
