import { ArrowPathIcon } from "@heroicons/react/24/outline";
import { useEffect, useRef, useState } from "react";
import { LabeledButton } from "../../components";
import type { TextKey } from "../../i18n";
import type { PageProps } from "../pageProps";
import type { ViewState } from "../../store";
import { HStack, Heading, Text, VStack } from "../../ui";
import { LoginFrame } from "./LoginFrame";

/** The heading and the description the session page shows for a state. */
export function sessionTexts(view: Pick<ViewState, "phase" | "notice">): { heading: TextKey; description?: TextKey } {
  const signingOutPhase = view.phase === "signout";
  const signingOut = view.notice === "signingOut";
  const heading: TextKey =
    signingOutPhase && !signingOut && view.notice !== "updateRequired" ? "signOutPending"
    : view.notice ?? "loading";
  const description: TextKey | undefined =
    signingOutPhase ? (signingOut ? "signingOutHelp" : "signOutRecovery")
    : view.notice ? "sessionRecovery"
    : undefined;
  return { heading, description };
}

/** What shows while the session is being opened or signed out. */
export function SessionPage({ desktop, view, t, locale, chooseLocale }: PageProps) {
  const [checking, setChecking] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  const texts = sessionTexts(view);
  const signout = view.phase === "signout";

  useEffect(() => {
    heading.current?.focus({ preventScroll: true });
  }, [texts.heading]);

  const retry = () => {
    if (signout) {
      void desktop.logout();
      return;
    }
    setChecking(true);
    void desktop.refresh(true).finally(() => setChecking(false));
  };
  const canRetry = view.notice !== undefined && !view.loginBusy && view.notice !== "signingOut";

  return (
    <LoginFrame locale={locale} chooseLocale={chooseLocale} t={t}>
      <VStack gap={2}>
        <Heading level={1} ref={heading} tabIndex={-1}>
          {t(texts.heading)}
        </Heading>
        {texts.description && (
          <Text as="p" color="secondary">
            {t(texts.description)}
          </Text>
        )}
      </VStack>
      {canRetry && (
        <>
          <HStack>
            <LabeledButton
              primary
              icon={ArrowPathIcon}
              label={signout ? t("retrySignOut") : checking ? t("checkingSignIn") : t("checkSignIn")}
              busy={!signout && checking}
              onClick={retry}
            />
          </HStack>
          {view.notice !== "updateRequired" && (
            <Text as="p" size="sm" color="secondary">
              {t("runtimeCheckHelp")}
            </Text>
          )}
        </>
      )}
    </LoginFrame>
  );
}
