import { describe, expect, it } from "vitest";
import { useState } from "react";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { NumericInput } from "./NumericInput";
import { PRICE_FIELD, QUANTITY_FIELD } from "./numeric-input";

function Harness({ field = PRICE_FIELD }: { field?: typeof PRICE_FIELD }) {
  const [v, setV] = useState<number | null>(null);
  return (
    <>
      <NumericInput aria-label="السعر" value={v} onValueChange={setV} field={field} />
      <span aria-label="القيمة">{String(v)}</span>
    </>
  );
}

describe("NumericInput", () => {
  it("keeps the typed text while editing and writes the canonical form on leaving", async () => {
    render(<Harness />);
    const box = screen.getByLabelText("السعر");
    await userEvent.type(box, "١٢٣٤٫٥");
    expect(box).toHaveValue("١٢٣٤٫٥");
    expect(screen.getByLabelText("القيمة")).toHaveTextContent("1234.5");
    await userEvent.tab();
    expect(box).toHaveValue("1234.500");
  });

  it("refuses letters with the message and clamps to the limits", async () => {
    render(<Harness field={QUANTITY_FIELD} />);
    const box = screen.getByLabelText("السعر");
    await userEvent.type(box, "12a");
    expect(screen.getByRole("status")).toHaveTextContent("أدخل أرقاماً فقط — الأحرف غير مقبولة");
    await userEvent.clear(box);
    await userEvent.type(box, "2000000");
    expect(screen.getByRole("status")).toHaveTextContent("الحد الأقصى 1,000,000");
    expect(screen.getByLabelText("القيمة")).toHaveTextContent("1000000");
  });
});
