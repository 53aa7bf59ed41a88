import type { Locale, Translate } from "../i18n";
import type { DesktopStore, ViewState } from "../store";

/** The translator every page receives. */
export type Translator = Translate;

/** What every page receives from the application root. */
export interface PageProps {
  readonly desktop: DesktopStore;
  readonly view: ViewState;
  readonly t: Translator;
  readonly locale: Locale;
  readonly chooseLocale: (locale: Locale) => void;
}
