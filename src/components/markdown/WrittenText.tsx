import type { CSSProperties } from "react";
import { guessedLines } from "./heightGuess";
import { shownText } from "./lineEndings";

/**
 * A text of fewer lines than this is laid out at once even when it may
 * wait: its layout costs little, and a guessed height would cost it an
 * inline style, which the web view keeps resolved for as long as the page
 * lives.
 */
const SKIP_LAYOUT_FROM_LINES = 8;

export interface WrittenTextProps {
  text: string;
  className?: string;
  /**
   * The text waits (far from the visible band, or for its rendering): the
   * browser may skip laying a long text out, and takes a guess of its
   * rendered height meanwhile.
   */
  skipLayout?: boolean;
}

/**
 * Text shown as it was written, line breaks kept: a message, or a part of
 * one, that is not rendered as Markdown. Blank lines around it are left to
 * the spacing between blocks. Every line ending shows as a line break, as
 * the parser reads it (the page would lay out a carriage return alone as a
 * blank), and runs of combining marks are capped as in a rendering.
 */
export function WrittenText({ text, className = "markdown-written", skipLayout = false }: WrittenTextProps) {
  const shown = shownText(text).replace(/^(?:[ \t]*\n)+/, "").trimEnd();
  if (shown === "") return null;
  const lines = skipLayout ? guessedLines(shown) : 0;
  const style: CSSProperties | undefined =
    lines >= SKIP_LAYOUT_FROM_LINES ? { contentVisibility: "auto", containIntrinsicBlockSize: `auto ${lines}lh` } : undefined;
  return (
    <p className={className} style={style}>
      {shown}
    </p>
  );
}
