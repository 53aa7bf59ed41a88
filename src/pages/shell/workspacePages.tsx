import type { ReactNode } from "react";
import type { PageProps } from "../pageProps";
import type { PageName } from "../../store";
import type { LeaveGuardRef } from "./leaveGuard";
import { loadable, type Loadable, type Preloadable } from "./loadable";

// Each page loads with its first visit, or ahead of it: the first screen
// (sign-in, or the dashboard) needs none of the others. The root shows a
// page inside a Suspense boundary, and loads the first page of the
// workspace before it leaves the sign-in page.
const HomeOverview = loadable(() => import("../home").then((module) => module.HomeOverview));
const TopicWorkspace = loadable(() => import("../topics/TopicWorkspace").then((module) => module.TopicWorkspace));
const DirectMessagesPage = loadable(() => import("../direct").then((module) => module.DirectMessagesPage));
const InboxPage = loadable(() => import("../inbox").then((module) => module.InboxPage));
const ContactsPage = loadable(() => import("../people/ContactsPage").then((module) => module.ContactsPage));
const DevicesPage = loadable(() => import("../people/DevicesPage").then((module) => module.DevicesPage));

/** What the root hands a page of the signed-in workspace. */
export interface WorkspacePageProps extends PageProps {
  /** Where the devices page installs its guard over leaving it. */
  readonly leaveDevice: LeaveGuardRef;
}

/** A page of the workspace; one whose module loads on demand can be loaded ahead. */
export type WorkspacePage = ((props: WorkspacePageProps) => ReactNode) & Partial<Preloadable>;

/** A page that shows `component`, handed what it needs of the root's props. */
function pageOf<P>(component: Loadable<P>, render: (props: WorkspacePageProps) => ReactNode): WorkspacePage {
  return Object.assign(render, { load: component.load, ready: component.ready });
}

/**
 * The page of each name in the signed-in workspace, one entry per page. A
 * page that is not listed has no button in the top bar and shows nothing.
 */
export const workspacePages: Partial<Record<PageName, WorkspacePage>> = {
  home: pageOf(HomeOverview, (props) => <HomeOverview {...props} />),
  topics: pageOf(TopicWorkspace, ({ desktop, view, t, locale }) => (
    <TopicWorkspace desktop={desktop} view={view} t={t} locale={locale} />
  )),
  dms: pageOf(DirectMessagesPage, (props) => <DirectMessagesPage {...props} />),
  inbox: pageOf(InboxPage, ({ desktop, view, t, locale }) => (
    <InboxPage desktop={desktop} inbox={view.inbox} t={t} locale={locale} />
  )),
  contacts: pageOf(ContactsPage, ({ desktop, view, t, locale }) => (
    <ContactsPage desktop={desktop} view={view} t={t} locale={locale} />
  )),
  devices: pageOf(DevicesPage, ({ desktop, view, t, leaveDevice }) => (
    <DevicesPage desktop={desktop} view={view} t={t} leaveDevice={leaveDevice} />
  )),
};
