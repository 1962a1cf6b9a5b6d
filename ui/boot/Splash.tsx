import { Wordmark } from "./Wordmark";

/** Shown while the session state is not known yet. */
export function Splash({ children }: { children?: React.ReactNode }) {
  return (
    <div className="splash" role="status" aria-busy={children ? undefined : true}>
      <Wordmark size={56} />
      {children}
    </div>
  );
}
