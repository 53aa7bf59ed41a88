import "../../styles/topbar.css";
import {
  BellIcon, ChatBubbleLeftRightIcon, ComputerDesktopIcon, InboxIcon, RectangleStackIcon, UserGroupIcon,
} from "@heroicons/react/24/outline";
import { CloudIcon } from "@heroicons/react/24/solid";
import type { MouseEvent } from "react";
import { BrandSymbol, ToolButton, countLabel } from "../../components";
import { format, type Locale, type Translate } from "../../i18n";
import { isOnline } from "../../model";
import type { DesktopStore, PageName, ViewState } from "../../store";
import { Badge, Button, HStack, Icon, IconButton, TopNav, type IconSource } from "../../ui";
import type { LeaveGuardRef } from "./leaveGuard";

/** The pages of the top bar, in their order, with their icons. */
export const barPages: readonly { readonly page: PageName; readonly icon: IconSource }[] = [
  { page: "topics", icon: RectangleStackIcon },
  { page: "dms", icon: ChatBubbleLeftRightIcon },
  { page: "contacts", icon: UserGroupIcon },
  { page: "devices", icon: ComputerDesktopIcon },
];

export interface TopNavigationProps {
  desktop: DesktopStore;
  view: ViewState;
  t: Translate;
  locale: Locale;
  leaveDevice: LeaveGuardRef;
  /** Whether a page has a view; pages without one get no button. */
  hasPage: (page: PageName) => boolean;
}

/** The accessible name of the inbox button: its word, and what waits in it. */
export function inboxLabel(pending: number, t: Translate, locale: Locale): string {
  if (pending <= 0) return t("inbox");
  const count = pending.toLocaleString(locale);
  const waiting = pending === 1 ? format(t, "inboxPendingOne", { count }) : format(t, "inboxPending", { count });
  return `${t("inbox")} · ${waiting}`;
}

/** The top bar of the signed-in workspace. */
export function TopNavigation({ desktop, view, t, locale, leaveDevice, hasPage }: TopNavigationProps) {
  const go = (target: PageName, event: MouseEvent<HTMLButtonElement>) => {
    const navigate = () => desktop.navigate(target);
    const guard = leaveDevice.current;
    if (target !== view.page && guard) guard(navigate, event.currentTarget);
    else navigate();
  };
  const pending = view.inbox.data?.pendingCount ?? 0;
  const online = isOnline(view);
  const refreshLabel = `${view.syncing ? t("refreshing") : t("sync")} · ${online ? t("online") : t("offline")}`;
  const unreadMark = t("hasUnreadConversations");

  const heading = (
    <HStack as="ul" className="top-links" gap={2} align="center">
      <li className="logo-control" data-selected={view.page === "home"}>
        <ToolButton
          label={`ORVEK · ${t("home")}`}
          icon={BrandSymbol}
          current={view.page === "home"}
          onClick={(event) => go("home", event)}
        />
        {view.unread !== null && view.unread > 0 && (
          <span className="unread" role="img" aria-label={unreadMark}>
            <Icon source={BellIcon} title={unreadMark} />
          </span>
        )}
      </li>
      {barPages.filter(({ page }) => hasPage(page)).map(({ page, icon }) => (
        <li key={page} data-selected={view.page === page}>
          <ToolButton label={t(page)} icon={icon} current={view.page === page} onClick={(event) => go(page, event)} />
        </li>
      ))}
    </HStack>
  );

  const end = (
    <HStack as="ul" className="top-links" gap={1} align="center">
      {hasPage("inbox") && (
        <li data-selected={view.page === "inbox"}>
          <Button
            variant="ghost"
            label={t("inbox")}
            aria-label={inboxLabel(pending, t, locale)}
            aria-current={view.page === "inbox" ? "page" : undefined}
            icon={<Icon source={InboxIcon} />}
            endContent={pending > 0 ? <Badge>{countLabel(pending, (n) => n.toLocaleString(locale))}</Badge> : undefined}
            onClick={(event) => go("inbox", event)}
          />
        </li>
      )}
      <li>
        <IconButton
          variant="ghost"
          label={refreshLabel}
          icon={<Icon source={CloudIcon} color={online ? "success" : "secondary"} />}
          isDisabled={view.syncing}
          isLoading={view.syncing}
          onClick={() => void desktop.refresh(true)}
        />
      </li>
    </HStack>
  );

  return <TopNav label={t("nav")} className="desktop-toolbar" heading={heading} endContent={end} />;
}
