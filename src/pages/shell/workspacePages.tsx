import type { ReactNode } from "react";
import type { PageProps } from "../pageProps";
import type { PageName } from "../../store";
import type { LeaveGuardRef } from "./leaveGuard";

/** What the root hands a page of the signed-in workspace. */
export interface WorkspacePageProps extends PageProps {
  /** Where the devices page installs its guard over leaving it. */
  readonly leaveDevice: LeaveGuardRef;
}

export type WorkspacePage = (props: WorkspacePageProps) => ReactNode;

/**
 * The page of each name in the signed-in workspace. A page is listed here
 * once its view exists, as one entry, for example
 *   home: (props) => <HomeOverview {...props} />,
 *   inbox: ({ desktop, view, t, locale }) => <InboxPage desktop={desktop} inbox={view.inbox} t={t} locale={locale} />,
 *   devices: (props) => <DevicesPage {...props} leaveDevice={props.leaveDevice} />,
 *   dms: (props) => <ConversationLayout {...props} kind="dm" />,
 * A page that is not listed has no button in the top bar and shows nothing.
 */
export const workspacePages: Partial<Record<PageName, WorkspacePage>> = {};
