import type { SVGProps } from "react";

/** The brand glyph: three slanted bands in the current text colour. */
export function BrandSymbol(props: SVGProps<SVGSVGElement>) {
  return (
    <svg viewBox="0 0 24 24" fill="currentColor" {...props} aria-hidden="true" focusable="false">
      <path d="M1.5 21 7.5 3h3.5l-6 18z" />
      <path d="M8 21l6-18h3.5l-6 18z" opacity="0.54" />
      <path d="M14.5 21l6-18H24l-6 18z" />
    </svg>
  );
}
