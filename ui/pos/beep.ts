// Scan feedback through Web Audio. Browsers keep audio locked until the
// first user gesture, so the context is made (or resumed) on the first
// pointer or key press.
let ctx: AudioContext | null = null;
let installed = false;

function context(): AudioContext | null {
  if (ctx) return ctx;
  const Ctor = (window as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext })
    .AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  if (!Ctor) return null;
  try {
    ctx = new Ctor();
  } catch {
    ctx = null;
  }
  return ctx;
}

export function installAudioUnlock(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  const unlock = () => {
    const c = context();
    if (c && c.state === "suspended") void c.resume().catch(() => undefined);
    window.removeEventListener("pointerdown", unlock, true);
    window.removeEventListener("keydown", unlock, true);
  };
  window.addEventListener("pointerdown", unlock, true);
  window.addEventListener("keydown", unlock, true);
}

function tone(c: AudioContext, freq: number, start: number, duration: number) {
  const osc = c.createOscillator();
  const gain = c.createGain();
  osc.type = "square";
  osc.frequency.value = freq;
  gain.gain.value = 0.04;
  osc.connect(gain);
  gain.connect(c.destination);
  const t = c.currentTime + start;
  osc.start(t);
  osc.stop(t + duration);
}

export function beep(ok: boolean): void {
  const c = ctx;
  if (!c || c.state !== "running") return;
  try {
    if (ok) tone(c, 1400, 0, 0.07);
    else {
      tone(c, 300, 0, 0.12);
      tone(c, 220, 0.15, 0.18);
    }
  } catch {
    // Sound is a courtesy; a failing audio device never blocks a scan.
  }
}
