import { describe, expect, it } from "vitest";
import { guessedLines } from "./heightGuess";

const long = "word ".repeat(36); // 180 characters: two lines at a usual width

describe("the guessed height of a message not rendered yet", () => {
  it.each([
    ["one short line", "hello", 1],
    ["a long line wraps", long, 2],
    ["a run of blank lines is one space between blocks", `a\n\n\n\nb`, 2 + 1 / 3],
    ["a blank line of spaces is blank", `a\n  \t\nb`, 2 + 1 / 3],
    ["a heading carries its larger space", "## Part\n\ntext", 1.5 + 1 / 3 + 1],
    ["code keeps its lines unwrapped, in smaller type, between its fences", `\`\`\`\n${long}\nx\n\`\`\``, 0.5 + 0.8 * 2 + 0.5],
    ["a heading's mark inside code is code", "~~~\n# not a heading\n~~~", 0.5 + 0.8 + 0.5],
    ["an unclosed fence runs to the end", "```\na\nb", 0.5 + 0.8 * 2],
  ])("%s", (_, text, lines) => {
    expect(guessedLines(text)).toBeCloseTo(lines, 10);
  });
});
