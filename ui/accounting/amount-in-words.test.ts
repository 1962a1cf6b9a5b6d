import { amountInWords, numberWords } from "./amount-in-words";

describe("amountInWords", () => {
  it.each([
    [1234.5, "JOD", "فقط ألف ومئتان وأربعة وثلاثون دينار أردني وخمسمئة فلس لا غير"],
    [0.25, "JOD", "فقط مئتان وخمسون فلس لا غير"],
    [200000, "JOD", "فقط مئتا ألف دينار أردني لا غير"],
    [3000000, "JOD", "فقط ثلاثة ملايين دينار أردني لا غير"],
    [0, "JOD", "فقط صفر دينار أردني لا غير"],
    [11000, "JOD", "فقط أحد عشر ألف دينار أردني لا غير"],
    [2001, "JOD", "فقط ألفان وواحد دينار أردني لا غير"],
    [-15, undefined, "فقط خمسة عشر دينار أردني لا غير"],
    [1.0005, "JOD", "فقط واحد دينار أردني وواحد فلس لا غير"],
    [12.5, "USD", "فقط اثنا عشر دولار أمريكي وخمسون سنت لا غير"],
    [7.25, "ILS", "فقط سبعة شيكل و25/100 شيكل لا غير"],
    [103000, "JOD", "فقط مئة وثلاثة آلاف دينار أردني لا غير"],
    [2_000_000_000, "JOD", "فقط ملياران دينار أردني لا غير"],
    // Past the billions: trillions have their own words.
    [1e12, "JOD", "فقط تريليون دينار أردني لا غير"],
    [5_000_000_000_000, "JOD", "فقط خمسة تريليونات دينار أردني لا غير"],
    // An unknown code is named as itself, not as dinars.
    [5, "XYZ", "فقط خمسة XYZ لا غير"],
    [5.5, "xyz", "فقط خمسة XYZ و500/1000 XYZ لا غير"],
  ])("%s %s", (amount, currency, words) => {
    expect(amountInWords(amount, currency)).toBe(words);
  });

  it("refuses what it cannot write exactly", () => {
    expect(amountInWords(1e15, "JOD")).toBe("");
    expect(amountInWords(Number.NaN, "JOD")).toBe("");
    expect(amountInWords(Infinity, "JOD")).toBe("");
  });

  it.each([
    [21, "واحد وعشرون"],
    [90, "تسعون"],
    [112, "مئة واثنا عشر"],
    [1_002_003, "مليون وألفان وثلاثة"],
  ])("numberWords(%i)", (n, w) => expect(numberWords(n)).toBe(w));
});
