// The command palette's Arabic matcher: normalised words, a score per query
// word (4 equal, 3 prefix, 2 contained, 1 consonant-skeleton prefix) and the
// lowest word score as the result, so every query word must match something.
import { normalizeArabic } from "../lib/search";

/** Normalised words of a text, a leading "ال" dropped when at least two letters remain. */
export function matchWords(text: string | null | undefined): string[] {
  const n = normalizeArabic(text);
  if (!n) return [];
  return n.split(/\s+/).map((w) => (w.startsWith("ال") && w.length - 2 >= 2 ? w.slice(2) : w));
}

/** A word without its final ه (when longer than 2) and without ا و ي ى. */
export function skeleton(word: string): string {
  const w = word.length > 2 && word.endsWith("ه") ? word.slice(0, -1) : word;
  return w.replace(/[اويى]/g, "");
}

export interface PreparedText {
  words: string[];
  skeletons: string[];
}

export function prepareTexts(texts: ReadonlyArray<string | null | undefined>): PreparedText {
  const words = texts.flatMap((t) => matchWords(t));
  return { words, skeletons: words.map(skeleton) };
}

export interface PreparedQuery {
  words: string[];
  skeletons: string[];
}

export function prepareQuery(query: string): PreparedQuery {
  const words = matchWords(query);
  return { words, skeletons: words.map(skeleton) };
}

function wordScore(q: string, qSkel: string, target: PreparedText): number {
  let best = 0;
  for (let i = 0; i < target.words.length && best < 4; i++) {
    const w = target.words[i];
    if (w === q) best = 4;
    else if (best < 3 && w.startsWith(q)) best = 3;
    else if (best < 2 && w.includes(q)) best = 2;
    else if (best < 1 && qSkel.length >= 2 && target.skeletons[i].startsWith(qSkel)) best = 1;
  }
  return best;
}

export function scorePrepared(query: PreparedQuery, target: PreparedText): number {
  if (query.words.length === 0 || target.words.length === 0) return 0;
  let lowest = 4;
  for (let i = 0; i < query.words.length; i++) {
    const s = wordScore(query.words[i], query.skeletons[i], target);
    if (s === 0) return 0;
    if (s < lowest) lowest = s;
  }
  return lowest;
}

/** Score of a query against texts, 0..4. */
export function scoreMatch(query: string, texts: ReadonlyArray<string | null | undefined>): number {
  return scorePrepared(prepareQuery(query), prepareTexts(texts));
}
