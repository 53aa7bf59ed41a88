import { ChevronDownIcon, LanguageIcon } from "@heroicons/react/24/outline";
import type { Locale, Translate } from "../../i18n";
import { HStack, Icon } from "../../ui";

export interface LanguageSelectProps {
  locale: Locale;
  chooseLocale: (locale: Locale) => void;
  t: Translate;
}

/**
 * The language picker itself, a native select: each language is named in its
 * own words, whatever the page's language. The sign-in frame and the
 * dashboard's account panel each put it in their own label.
 */
export function LanguageChoice({ locale, chooseLocale, t }: LanguageSelectProps) {
  // The select is drawn by the page (its own chevron) rather than by the
  // system, whose control keeps the system's light or dark colours whatever
  // the page's theme.
  return (
    <span className="language-choice">
      <select
        aria-label={t("language")}
        value={locale}
        onChange={(event) => chooseLocale(event.target.value === "zh-CN" ? "zh-CN" : "en")}
      >
        <option value="en" lang="en">
          English
        </option>
        <option value="zh-CN" lang="zh-CN">
          简体中文
        </option>
      </select>
      <Icon source={ChevronDownIcon} className="language-choice-chevron" />
    </span>
  );
}

/** The language choice of the sign-in frame. */
export function LanguageSelect(props: LanguageSelectProps) {
  return (
    <HStack as="label" className="language-control" align="center" gap={2}>
      <Icon source={LanguageIcon} />
      <LanguageChoice {...props} />
    </HStack>
  );
}
