import { ArrowLeftIcon, ArrowPathIcon, ArrowRightIcon, ChevronRightIcon } from "@heroicons/react/24/outline";
import { useLayoutEffect, useRef } from "react";
import { RowControl } from "../../components/RowControl";
import { ToolButton } from "../../components/ToolButton";
import { formatMessageDate, isoDate } from "../../components/timeline/rules";
import type { Locale, TextKey, Translate } from "../../i18n";
import type { InboxItem } from "../../model";
import type { DesktopStore, InboxState } from "../../store";
import { Heading, HStack, Icon, Layout, LayoutContent, Text, VStack } from "../../ui";

export type InboxStore = Pick<DesktopStore, "refreshInbox" | "openInboxSource">;

export interface InboxPageProps {
  desktop: InboxStore;
  inbox: InboxState;
  t: Translate;
  locale: Locale;
}

/** What the page says when it shows no rows; nothing after a failure before any page. */
function emptyStatus(inbox: InboxState): TextKey | undefined {
  const { data } = inbox;
  if (!data) return inbox.failed ? undefined : "inboxLoading";
  return data.pendingCount === 0 ? "inboxEmpty" : "inboxEmptyPage";
}

/**
 * The topic requests waiting for the person's reply, one page of at most 25
 * at a time. The page keeps nothing of its own: the store loads and pages
 * the inbox. Each new page starts with the focus on the heading.
 */
export function InboxPage({ desktop, inbox, t, locale }: InboxPageProps) {
  const heading = useRef<HTMLHeadingElement | null>(null);
  const cursor = inbox.cursors.at(-1);
  const items = inbox.data?.items ?? [];
  const nextCursor = inbox.data?.nextCursor;

  useLayoutEffect(() => {
    heading.current?.focus({ preventScroll: true });
  }, [cursor]);

  const status = items.length === 0 ? emptyStatus(inbox) : undefined;
  const describe = (item: InboxItem) => `${item.actorName} · ${t(item.actorType)} · ${item.title} · `;

  return (
    <Layout
      padding={0}
      content={
        <LayoutContent padding={0}>
          <VStack as="section" className="page" gap={4} padding={6}>
            <VStack gap={1}>
              <Heading level={1} ref={heading} tabIndex={-1}>
                {t("inbox")}
              </Heading>
              <Text as="p" color="secondary">
                {t("inboxIntro")}
              </Text>
            </VStack>
            {inbox.failed && (
              <HStack gap={2} align="center" wrap>
                <Text as="p" role="status" color="secondary">
                  {t("inboxRefreshFailed")}
                </Text>
                <ToolButton labeled label={t("retry")} icon={ArrowPathIcon} onClick={() => void desktop.refreshInbox()} />
              </HStack>
            )}
            {items.length > 0 ? (
              <ul className="record-list" aria-label={t("inbox")}>
                {items.map((item) => (
                  <li key={item.id}>
                    <RowControl onClick={() => void desktop.openInboxSource(item)}>
                      <VStack as="span" className="room-name" grow>
                        <Text weight="semibold" maxLines={2}>
                          {item.preview !== "" ? item.preview : t("inboxNoPreview")}
                        </Text>
                        <Text size="sm" color="secondary">
                          {describe(item)}
                          <time dateTime={isoDate(item.date)}>{formatMessageDate(item.date, locale)}</time>
                        </Text>
                      </VStack>
                      <span className="row-tail" aria-hidden="true">
                        <Icon source={ChevronRightIcon} />
                      </span>
                    </RowControl>
                  </li>
                ))}
              </ul>
            ) : (
              status && (
                <Text as="p" role="status" color="secondary">
                  {t(status)}
                </Text>
              )
            )}
            {(cursor !== undefined || nextCursor !== undefined) && (
              <HStack as="nav" label={t("inboxPageNav")} gap={2} justify="between" wrap>
                <ToolButton
                  labeled
                  label={t("inboxPrevious")}
                  icon={ArrowLeftIcon}
                  disabled={cursor === undefined}
                  onClick={() => void desktop.refreshInbox("previous")}
                />
                <ToolButton
                  labeled
                  label={t("inboxNext")}
                  icon={ArrowRightIcon}
                  disabled={nextCursor === undefined}
                  onClick={() => void desktop.refreshInbox("next")}
                />
              </HStack>
            )}
          </VStack>
        </LayoutContent>
      }
    />
  );
}
