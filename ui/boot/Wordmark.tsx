// The product wordmark: an outline logo (final artwork to be supplied).
export function Wordmark({ size = 40 }: { size?: number }) {
  return (
    <svg role="img" aria-label="كسترم" width={size} height={size} viewBox="0 0 48 48" className="wordmark">
      <rect x="3" y="3" width="42" height="42" rx="11" fill="none" stroke="currentColor" strokeWidth="3" />
      <path d="M17 13v22M17 25l13-12M21 22l10 13" fill="none" stroke="currentColor" strokeWidth="3" strokeLinecap="round" />
    </svg>
  );
}
