import {
  ArrowRightEndOnRectangleIcon, ArrowTopRightOnSquareIcon, CheckIcon, DocumentDuplicateIcon, XMarkIcon,
} from "@heroicons/react/24/outline";
import { useEffect, useRef, useState } from "react";
import { LabeledButton, Notice, copyText } from "../../components";
import { formatClock, type TextKey } from "../../i18n";
import type { PageProps } from "../pageProps";
import { HStack, Heading, Text, VStack } from "../../ui";
import { LoginFrame } from "./LoginFrame";
import { useChallengePolls } from "./useChallengePolls";

type CopyResult = "copied" | "copyFailed";

/** The sign-in page: gets a device code, shows it, and waits for approval. */
export function LoginPage({ desktop, view, t, locale, chooseLocale }: PageProps) {
  const [copy, setCopy] = useState<CopyResult | undefined>(undefined);
  const [opening, setOpening] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  const notice: TextKey | undefined = view.loginNotice ?? view.notice;
  const expired = notice === "codeExpired";
  const challenge = view.challenge;
  const hasChallenge = challenge !== undefined;

  useEffect(() => {
    heading.current?.focus({ preventScroll: true });
  }, [hasChallenge]);

  useChallengePolls(desktop, challenge);

  const title = challenge ? "approveDevice" : expired ? "approvalExpired" : "signInTitle";
  const intro = challenge ? "loginApprove" : expired ? "codeExpired" : "loginIntro";

  let body;
  if (challenge) {
    const copyCode = () => {
      void copyText(challenge.code).then((done) => {
        if (desktop.get().challenge === challenge) setCopy(done ? "copied" : "copyFailed");
      });
    };
    const openBrowser = () => {
      setOpening(true);
      void desktop.openLogin().finally(() => setOpening(false));
    };
    const cancel = () => {
      setCopy(undefined);
      void desktop.cancelLogin();
    };
    const deadline = formatClock(challenge.deadline, locale);
    body = (
      <>
        <HStack className="device-code" wrap align="center" padding={2}>
          <VStack gap={1}>
            <Text size="sm" color="secondary">
              {t("deviceCode")}
            </Text>
            <code>{challenge.code}</code>
            <Text size="sm" color="secondary">
              {t("codeExpiresAt")} {deadline}
            </Text>
          </VStack>
          <LabeledButton
            label={t("copyCode")}
            icon={copy === "copied" ? CheckIcon : DocumentDuplicateIcon}
            onClick={copyCode}
          />
        </HStack>
        <HStack gap={2} wrap>
          <LabeledButton
            primary
            label={opening ? t("openingBrowser") : t("openBrowser")}
            busy={opening}
            icon={ArrowTopRightOnSquareIcon}
            onClick={openBrowser}
          />
          <LabeledButton label={t("cancel")} icon={XMarkIcon} onClick={cancel} />
        </HStack>
        <Notice>{t(notice ?? "waiting")}</Notice>
        {/* The copy result's line is kept, so the card does not move when it appears. */}
        <div className="login-copy-result">
          <Notice>{copy && t(copy)}</Notice>
        </div>
      </>
    );
  } else {
    const status =
      expired ? undefined
      : notice === "localUnavailable" ? t("codeUnavailable")
      : notice ? t(notice)
      : view.loginBusy ? t("gettingCode")
      : undefined;
    const begin = () => {
      setCopy(undefined);
      void desktop.beginLogin();
    };
    body = (
      <>
        <Notice>{status}</Notice>
        <HStack>
          <LabeledButton
            primary
            label={expired ? t("getNewCode") : t("getSignInCode")}
            icon={ArrowRightEndOnRectangleIcon}
            busy={view.loginBusy}
            onClick={begin}
          />
        </HStack>
        {notice === "localUnavailable" && (
          <Text as="p" size="sm" color="secondary">
            {t("runtimeCheckHelp")}
          </Text>
        )}
        {view.version && (
          <Text as="p" size="sm" color="secondary">
            {t("version")} <code>{view.version}</code>
          </Text>
        )}
      </>
    );
  }

  return (
    <LoginFrame locale={locale} chooseLocale={chooseLocale} t={t}>
      <VStack gap={2}>
        <Heading level={1} ref={heading} tabIndex={-1}>
          {t(title)}
        </Heading>
        <Text as="p" color="secondary">
          {t(intro)}
        </Text>
      </VStack>
      {body}
    </LoginFrame>
  );
}
