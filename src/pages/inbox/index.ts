export { InboxPage, type InboxPageProps } from "./InboxPage";
