import { lazy, type ReactNode } from "react";
import type { PageProps } from "../pageProps";
import type { PageName } from "../../store";
import type { LeaveGuardRef } from "./leaveGuard";

// Each page loads with its first visit: the first screen (sign-in, or the
// dashboard) needs none of the others. The root shows a page inside a
// Suspense boundary.
const HomeOverview = lazy(() => import("../home").then((module) => ({ default: module.HomeOverview })));
const TopicWorkspace = lazy(() =>
  import("../topics/TopicWorkspace").then((module) => ({ default: module.TopicWorkspace })),
);
const DirectMessagesPage = lazy(() => import("../direct").then((module) => ({ default: module.DirectMessagesPage })));
const InboxPage = lazy(() => import("../inbox").then((module) => ({ default: module.InboxPage })));
const ContactsPage = lazy(() => import("../people/ContactsPage").then((module) => ({ default: module.ContactsPage })));
const DevicesPage = lazy(() => import("../people/DevicesPage").then((module) => ({ default: module.DevicesPage })));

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
