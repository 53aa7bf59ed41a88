// The kit's spacing scale: step N is N × 0.25rem, as `--spacing-N`.

export type SpacingStep =
  | 0 | 0.5 | 1 | 1.5 | 2 | 2.5 | 3 | 3.5 | 4 | 5 | 6 | 7 | 8 | 9 | 10;

/** The CSS value of a spacing step. */
export function space(step: SpacingStep): string {
  return `var(--spacing-${String(step).replace(".", "-")})`;
}

/** Padding: one step all round, or [block, inline]. */
export type Padding = SpacingStep | readonly [block: SpacingStep, inline: SpacingStep];

export function padding(value: Padding | undefined): string | undefined {
  if (value === undefined) return undefined;
  if (typeof value === "number") return space(value);
  return `${space(value[0])} ${space(value[1])}`;
}
