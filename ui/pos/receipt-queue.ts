// One receipt print at a time. A request for the sale already printing (or
// already waiting) joins that job; a request for another sale waits its turn
// instead of being reported done without printing.
export function createReceiptQueue(print: (saleId: string) => Promise<void>) {
  const jobs = new Map<string, Promise<void>>();
  let tail: Promise<void> = Promise.resolve();
  return {
    request(saleId: string): Promise<void> {
      const existing = jobs.get(saleId);
      if (existing) return existing;
      const job = tail.catch(() => undefined).then(() => print(saleId));
      const settled = job.finally(() => {
        if (jobs.get(saleId) === settled) jobs.delete(saleId);
      });
      jobs.set(saleId, settled);
      tail = settled.catch(() => undefined);
      return settled;
    },
    get busy(): boolean {
      return jobs.size > 0;
    },
  };
}
