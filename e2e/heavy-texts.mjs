// Message texts at the runtime's size limit, each with words of its own, for
// the benchmark of the heaviest pages and the journeys that read them.

/** The most characters a message may hold. */
export const LIMIT = 40_000;

const words = (
  "the queue grows when the workers fall behind and shrinks again once the batch is done so we measure it " +
  "every hour and compare the figures with last week before anyone changes the limits of the service"
).split(" ");

/** Deterministic prose: `n` words starting at `seed`. */
export function prose(seed, n) {
  const out = [];
  for (let i = 0; i < n; i += 1) out.push(words[(seed * 7 + i * 3 + (i >> 2)) % words.length]);
  const text = out.join(" ");
  return text[0].toUpperCase() + text.slice(1) + ".";
}

/** Fills up to the limit with `part(k)` pieces, then cuts at the limit. */
function fill(head, part) {
  let text = head;
  for (let k = 0; text.length < LIMIT; k += 1) text += part(k);
  return text.slice(0, LIMIT - 1);
}

/** Plain text: paragraphs of wrapped lines, as a long report is written. */
export function plainText(i) {
  return fill(`Report ${i}.\n\n`, (k) => {
    const lines = [0, 1, 2, 3, 4].map((line) => prose(i + k + line, 12));
    return `${lines.join("\n")}\n\n`;
  });
}

/** Markdown: sections with headings, emphasis, code, lists, quotes and a little math. */
export function markdownText(i) {
  return fill(`# Notes ${i}\n\n`, (k) =>
    [
      `## Part ${k + 1}`,
      "",
      `${prose(i + k, 10)} See **item ${k}** and *the note* in \`module_${k}.ts\` and [the review](https://quendral.example/r/${k}).`,
      "",
      `- ${prose(k, 5)}`,
      `- **${prose(k + 1, 2)}** ${prose(k + 2, 4)}`,
      `  - nested: \`x = ${k}\``,
      "",
      `1. ${prose(k + 3, 4)}`,
      `2. ${prose(k + 4, 4)} with $a_{${k}} \\le b$`,
      "",
      `> ${prose(k + 5, 8)}`,
      "",
      "```",
      `def step_${k}(x):`,
      `    return x * ${k} + 1`,
      "```",
      "",
      "",
    ].join("\n"),
  );
}

/** Formula-dense: as many small formulas as fit. */
export function formulaText(i) {
  return fill(`Table ${i}: `, (k) => `$x_{${k % 10}}^2$ `);
}
