import type { Translate } from "../../i18n";
import { HStack } from "../../ui";
import { joinNames } from "./rules";

export interface TypingIndicatorProps {
  names: readonly string[];
  t: Translate;
  locale: string;
}

/** Three moving dots; the names of the agents preparing a reply are announced, not shown. */
export function TypingIndicator({ names, t, locale }: TypingIndicatorProps) {
  if (names.length === 0) return null;
  return (
    <HStack as="span" className="typing" role="status" label={`${joinNames(names, locale)} ${t("typing")}`}>
      <TypingDots />
    </HStack>
  );
}

/** The dots of a reply in preparation, animated by the style sheet. */
export function TypingDots({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 24 10" width="24" height="10" fill="currentColor" aria-hidden="true" focusable="false" className={className}>
      <circle cx="4" cy="5" r="2" />
      <circle cx="12" cy="5" r="2" />
      <circle cx="20" cy="5" r="2" />
    </svg>
  );
}
