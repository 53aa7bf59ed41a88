import "../../styles/conversation.css";
import { createElement } from "react";
import { ConversationLayout } from "../../components/ConversationLayout";
import type { PageProps } from "../pageProps";

/** The direct-messages page: the conversation layout of direct conversations. */
export function DirectMessagesPage({ desktop, view, t, locale }: PageProps) {
  return createElement(ConversationLayout, { desktop, view, kind: "dm", t, locale });
}
