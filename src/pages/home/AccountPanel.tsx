import { LanguageIcon } from "@heroicons/react/24/outline";
import { Identity } from "../../components";
import type { Locale, Translate } from "../../i18n";
import type { DesktopStore, ViewState } from "../../store";
import { Icon } from "../../ui";
import { LanguageChoice } from "../signin/LanguageSelect";
import { SignOutButton } from "./SignOutButton";

export interface AccountPanelProps {
  desktop: DesktopStore;
  view: ViewState;
  t: Translate;
  locale: Locale;
  chooseLocale: (locale: Locale) => void;
}

/** Who is signed in, the program version, the language and sign-out (which asks first when drafts would go). */
export function AccountPanel({ desktop, view, t, locale, chooseLocale }: AccountPanelProps) {
  const account = view.account;
  return (
    <section className="overview-panel overview-account-panel" aria-label={t("overviewWorkspaceAccount")}>
      <div className="overview-account-row">
        {account && <Identity name={account.name} src={account.avatar} t={t} />}
        <span className="overview-account-copy">
          <span className="overview-account-name">{account ? account.name : t("checkingAccount")}</span>
          {view.version !== "" && (
            <span className="overview-account-meta">
              {t("version")} <code className="overview-version-code">{view.version}</code>
            </span>
          )}
        </span>
      </div>
      <div className="overview-account-actions">
        <label className="overview-lang">
          <Icon source={LanguageIcon} />
          <LanguageChoice locale={locale} chooseLocale={chooseLocale} t={t} />
        </label>
        <SignOutButton desktop={desktop} t={t} />
      </div>
    </section>
  );
}
