import type { CSSProperties } from "react";
import { guessedLines } from "./heightGuess";
import { withLineFeeds } from "./lineEndings";

export interface WrittenTextProps {
  text: string;
  className?: string;
  /**
   * The text waits far from the visible band: the browser may skip laying
   * it out, and takes a guess of its rendered height meanwhile.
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
    ? { contentVisibility: "auto", containIntrinsicBlockSize: `auto ${guessedLines(shown)}lh` }
    : undefined;
  return (
    <p className={className} style={style}>
      {shown}
    </p>
  );
}
