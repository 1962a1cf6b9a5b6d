import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { ToastRegion } from "./ToastRegion";
import { toast, toastStore } from "./toasts";

beforeEach(() => {
  vi.useFakeTimers();
  toastStore.clear();
});
afterEach(() => vi.useRealTimers());

describe("toasts on screen", () => {
  it("leaves after 4 s, errors after 8 s, and pauses while hovered", () => {
    render(<ToastRegion />);
    act(() => {
      toast.success("تم الحفظ");
      toast.error("تعذّر الحفظ");
    });
    expect(screen.getByRole("alert")).toHaveTextContent("تعذّر الحفظ");
    act(() => vi.advanceTimersByTime(4000));
    expect(screen.queryByText("تم الحفظ")).toBeNull();
    fireEvent.pointerEnter(screen.getByRole("alert"));
    act(() => vi.advanceTimersByTime(10_000));
    expect(screen.getByRole("alert")).toBeInTheDocument();
    fireEvent.pointerLeave(screen.getByRole("alert"));
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.getByRole("alert")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("runs an action once and closes the toast", () => {
    const undo = vi.fn();
    render(<ToastRegion />);
    act(() => {
      toast.info("حُذف البند", { action: { label: "تراجع", onClick: undo } });
    });
    fireEvent.click(screen.getByRole("button", { name: "تراجع" }));
    expect(undo).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("حُذف البند")).toBeNull();
  });
});
