// Screens mark themselves busy ("pos-cart", "pos-pay", "pos-print") so an
// update never interrupts a sale in progress.
const marks = new Set<string>();
const listeners = new Set<() => void>();

export function setBusy(mark: string, on: boolean): void {
  const had = marks.has(mark);
  if (on === had) return;
  if (on) marks.add(mark);
  else marks.delete(mark);
  for (const l of listeners) l();
}

export function isBusy(): boolean {
  return marks.size > 0;
}

export function subscribeBusy(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
