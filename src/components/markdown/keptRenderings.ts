// Renderings kept for the next time their texts are shown. Parsing and
// typesetting are the costly part of a timeline, and going back to a
// conversation shows the same texts again, so the latest renderings are
// kept; but a rendering holds element trees that may be far larger than
// its text, so what is kept is bounded by the nodes of those trees as
// well as by the texts and their characters.

/** What a kept rendering is counted by. */
export interface Keepable {
  readonly text: string;
  /** The nodes of its element trees so far; it grows as the rendering goes on. */
  readonly weight: number;
}

export interface KeptLimits {
  readonly texts: number;
  readonly characters: number;
  readonly nodes: number;
}

/** The latest renderings, by text, within `limits`; the oldest go first. */
export class KeptRenderings<T extends Keepable> {
  // In order of use, oldest first.
  private readonly kept = new Map<string, { rendering: T; counted: number }>();
  private characters = 0;
  private nodes = 0;

  constructor(private readonly limits: KeptLimits) {}

  /** The rendering kept for `text`, now the latest used. */
  use(text: string): T | undefined {
    const entry = this.kept.get(text);
    if (entry === undefined) return undefined;
    this.kept.delete(text);
    this.kept.set(text, entry);
    return entry.rendering;
  }

  /** The rendering kept for `text`, its place unchanged. */
  peek(text: string): T | undefined {
    return this.kept.get(text)?.rendering;
  }

  keep(rendering: T): void {
    this.drop(rendering.text);
    this.kept.set(rendering.text, { rendering, counted: rendering.weight });
    this.characters += rendering.text.length;
    this.nodes += rendering.weight;
    this.trim();
  }

  /** `rendering` has grown since it was last counted. */
  grew(rendering: T): void {
    const entry = this.kept.get(rendering.text);
    if (entry?.rendering !== rendering) return;
    this.nodes += rendering.weight - entry.counted;
    entry.counted = rendering.weight;
    this.trim();
  }

  /** What is kept, in all. */
  get size(): { texts: number; characters: number; nodes: number } {
    return { texts: this.kept.size, characters: this.characters, nodes: this.nodes };
  }

  private drop(text: string): void {
    const entry = this.kept.get(text);
    if (entry === undefined) return;
    this.kept.delete(text);
    this.characters -= text.length;
    this.nodes -= entry.counted;
  }

  private trim(): void {
    const { texts, characters, nodes } = this.limits;
    for (const oldest of this.kept.keys()) {
      if (this.kept.size <= texts && this.characters <= characters && this.nodes <= nodes) return;
      this.drop(oldest);
    }
  }
}
