import type { ReactNode } from "react";
import { DirectMessagesPage } from "../direct";
import { HomeOverview } from "../home";
import { InboxPage } from "../inbox";
import type { PageProps } from "../pageProps";
import { ContactsPage } from "../people/ContactsPage";
import { DevicesPage } from "../people/DevicesPage";
import { TopicWorkspace } from "../topics/TopicWorkspace";
import type { PageName } from "../../store";
import type { LeaveGuardRef } from "./leaveGuard";

/** What the root hands a page of the signed-in workspace. */
export interface WorkspacePageProps extends PageProps {
  /** Where the devices page installs its guard over leaving it. */
  readonly leaveDevice: LeaveGuardRef;
}

export type WorkspacePage = (props: WorkspacePageProps) => ReactNode;

/**
 * The page of each name in the signed-in workspace, one entry per page. A
 * page that is not listed has no button in the top bar and shows nothing.
 */
export const workspacePages: Partial<Record<PageName, WorkspacePage>> = {
  home: (props) => <HomeOverview {...props} />,
  topics: ({ desktop, view, t, locale }) => <TopicWorkspace desktop={desktop} view={view} t={t} locale={locale} />,
  dms: (props) => <DirectMessagesPage {...props} />,
  inbox: ({ desktop, view, t, locale }) => <InboxPage desktop={desktop} inbox={view.inbox} t={t} locale={locale} />,
  contacts: ({ desktop, view, t, locale }) => <ContactsPage desktop={desktop} view={view} t={t} locale={locale} />,
  devices: ({ desktop, view, t, leaveDevice }) => (
    <DevicesPage desktop={desktop} view={view} t={t} leaveDevice={leaveDevice} />
  ),
};
