import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { Amount } from "./Amount";

describe("Amount", () => {
  it("isolates the digits left to right and sets the currency apart", () => {
    const { container } = render(<Amount value={-1234.5} currency large />);
    const digits = container.querySelector("bdi.num")!;
    expect(digits).toHaveAttribute("dir", "ltr");
    expect(digits).toHaveTextContent("\u22121,234.500");
    expect(container.querySelector(".amount-fraction")).toHaveTextContent(".500");
    expect(container.querySelector(".amount-currency")).toHaveTextContent("د.أ");
  });
});
