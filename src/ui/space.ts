// The kit's spacing scale: step N is N × 0.25rem, as `--spacing-N`.

export type SpacingStep =
  | 0 | 0.5 | 1 | 1.5 | 2 | 2.5 | 3 | 3.5 | 4 | 5 | 6 | 7 | 8 | 9 | 10;

/** The name of a step as the custom properties and the kit's attributes write it: 2.5 is "2-5". */
export function stepName(step: SpacingStep): string {
  return String(step).replace(".", "-");
}

/** The CSS value of a spacing step. */
export function space(step: SpacingStep): string {
  return `var(--spacing-${stepName(step)})`;
}

/** Padding: one step all round, or [block, inline]. */
export type Padding = SpacingStep | readonly [block: SpacingStep, inline: SpacingStep];

/** Attributes that carry a kit element's spacing to the kit's style sheet (kit.css). */
export interface SpacingAttributes {
  "data-padding-block"?: string;
  "data-padding-inline"?: string;
}

/**
 * The attributes of a padding, with `block` and `inline` steps over the
 * padding's own. Kit elements carry their spacing as attributes, never as an
 * inline style: the web view keeps the computed style of every inline style
 * it has resolved until the page's style sheets change, so an inline style
 * on an element made for each message would hold memory for every message
 * ever shown.
 */
export function paddingAttributes(value: Padding | undefined, block?: SpacingStep, inline?: SpacingStep): SpacingAttributes {
  const [blockStep, inlineStep] = value === undefined ? [] : typeof value === "number" ? [value, value] : value;
  const attributes: SpacingAttributes = {};
  const shownBlock = block ?? blockStep;
  const shownInline = inline ?? inlineStep;
  if (shownBlock !== undefined) attributes["data-padding-block"] = stepName(shownBlock);
  if (shownInline !== undefined) attributes["data-padding-inline"] = stepName(shownInline);
  return attributes;
}
