import { joinNames } from "../../components/timeline/rules";
import { TypingDots } from "../../components/timeline/TypingIndicator";
import type { Locale, Translate } from "../../i18n";

export interface PreparationPillProps {
  names: readonly string[];
  t: Translate;
  locale: Locale;
}

/** Which agents are preparing a reply to the message above it. */
export function PreparationPill({ names, t, locale }: PreparationPillProps) {
  if (names.length === 0) return null;
  const text = `${joinNames(names, locale)} ${t("preparing")}`;
  return (
    <output className="topic-prep-pill" aria-label={text}>
      <TypingDots className="topic-prep-dots" />
      {text}
    </output>
  );
}
