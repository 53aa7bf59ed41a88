import type { CSSProperties } from "react";
import { withLineFeeds } from "./lineEndings";

/** Characters of a line of text as written, at a usual message width. */
const LINE_UNITS = 90;

/**
 * A guess of the height, in lines, of a text as written: each line of it,
 * wrapped at a usual message width.
 */
function writtenLines(text: string): number {
  let lines = 0;
  for (const line of text.split("\n")) lines += Math.max(1, Math.ceil(line.length / LINE_UNITS));
  return lines;
}

export interface WrittenTextProps {
  text: string;
  className?: string;
  /**
   * The text waits far from the visible band: the browser may skip laying
   * it out, and takes a guess of its height meanwhile.
   */
  skipLayout?: boolean;
}

/**
 * Text shown as it was written, line breaks kept: a part of a message that
 * is not rendered as Markdown. Blank lines around it are left to the
 * spacing between blocks. Every line ending shows as a line break, as the
 * parser reads it: the page would lay out a carriage return alone as a
 * blank.
 */
export function WrittenText({ text, className = "markdown-written", skipLayout = false }: WrittenTextProps) {
  const shown = withLineFeeds(text).replace(/^(?:[ \t]*\n)+/, "").trimEnd();
  if (shown === "") return null;
  const style: CSSProperties | undefined = skipLayout
    ? { contentVisibility: "auto", containIntrinsicBlockSize: `auto ${writtenLines(shown)}lh` }
    : undefined;
  return (
    <p className={className} style={style}>
      {shown}
    </p>
  );
}
