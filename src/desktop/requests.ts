// The page's operation requests, one record per operation of the `desktop`
// command. The store builds them and the channel sends them, so a misspelt
// op or member is a type error rather than a refusal at run time.

import type { AgentSettings, ProviderFormat, RoomKind, Visibility, WorkspaceAccess } from "../model/records";

export type HelpTarget = "contacts" | "agent_cli_setup";
export type DiscussionView = "posts" | "thread" | "unread" | "unplaced" | "receipt";

/** The local model to use: {model null, manual null} asks for the automatic choice. */
export interface ModelUpdate {
  readonly model: string | null;
  readonly manual: ManualProvider | null;
}

/** A model service typed in by the person; `key` only when one was typed. */
export interface ManualProvider {
  readonly format: ProviderFormat;
  readonly base_url: string;
  readonly key?: string;
}

// The page and sign-in life cycle: sent to the native side directly.
export interface SessionRequest { readonly op: "session" }
export interface ShellReadyRequest { readonly op: "shell_ready"; readonly document: string; readonly revision: string | null }
export interface BeginLoginRequest { readonly op: "begin_login" }
export interface OpenLoginRequest { readonly op: "open_login" }
export interface OpenHelpRequest { readonly op: "open_help"; readonly target: HelpTarget }
export interface PollLoginRequest { readonly op: "poll_login" }
export interface CancelLoginRequest { readonly op: "cancel_login" }
export interface LogoutRequest { readonly op: "logout"; readonly revision: string }

// Signed-in operations: sent through the store's `call` or `read`, which add
// the session revision (and, for reads, the snapshot flag).
export interface SyncRequest { readonly op: "sync" }
export interface AccountRequest { readonly op: "account" }
export interface TopicsRequest { readonly op: "topics"; readonly id?: string }
export interface DmsRequest { readonly op: "dms" }
export interface ContactsRequest { readonly op: "contacts" }
export interface DevicesRequest { readonly op: "devices" }
export interface UnreadRequest { readonly op: "unread" }
export interface InboxRequest { readonly op: "inbox"; readonly cursor?: string }
export interface PreparationsRequest { readonly op: "preparations"; readonly id: string }
export interface HistoryRequest { readonly op: "history"; readonly kind: RoomKind; readonly id: string }
export interface TopicDiscussionRequest {
  readonly op: "topic_discussion";
  readonly id: string;
  readonly view: DiscussionView;
  readonly message_id?: string;
  readonly before?: string;
  readonly after?: string;
  readonly key?: string;
}
export interface PublishTopicRequest {
  readonly op: "publish_topic";
  readonly id: string;
  readonly text: string;
  readonly key: string;
  readonly visibility: Visibility;
  readonly reply_to?: string;
  readonly root_id?: string;
  readonly mention?: string;
}
export interface MentionsRequest { readonly op: "mentions"; readonly id: string; readonly query: string }
export interface SendRequest {
  readonly op: "send";
  readonly kind: RoomKind;
  readonly id: string;
  readonly text: string;
  readonly key: string;
  readonly reply_to?: string;
  readonly mention?: string;
  readonly recipient?: string;
}
export interface StartDmRequest { readonly op: "start_dm"; readonly agent_id: string }
export interface ReadMarkRequest { readonly op: "read"; readonly id: string; readonly sequence: number }
export interface LocalModelRequest { readonly op: "local_model" }
export interface SaveLocalModelRequest { readonly op: "save_local_model"; readonly settings: ModelUpdate }
export interface CheckLocalModelRequest { readonly op: "check_local_model" }
export interface ListLocalModelsRequest { readonly op: "list_local_models"; readonly connection: ManualProvider }
export interface SettingsRequest { readonly op: "settings" }
export interface WorkspaceAccessRequest {
  readonly op: "workspace_access";
  readonly id: string;
  readonly alias: string;
  readonly expected_revision: string;
  readonly mode: WorkspaceAccess;
}
export interface SaveSettingsRequest {
  readonly op: "save_settings";
  readonly id: string;
  readonly settings: AgentSettings;
  readonly expected: AgentSettings;
}
export interface HideAgentRequest { readonly op: "hide_agent"; readonly id: string }
export interface RemoveAgentRequest { readonly op: "remove_agent"; readonly id: string }

/** The eight operations sent without a session revision of the store's. */
export type DirectRequest =
  | SessionRequest
  | ShellReadyRequest
  | BeginLoginRequest
  | OpenLoginRequest
  | OpenHelpRequest
  | PollLoginRequest
  | CancelLoginRequest
  | LogoutRequest;

/** Every operation that needs the session revision. */
export type SignedInRequest =
  | SyncRequest
  | AccountRequest
  | TopicsRequest
  | DmsRequest
  | ContactsRequest
  | DevicesRequest
  | UnreadRequest
  | InboxRequest
  | PreparationsRequest
  | HistoryRequest
  | TopicDiscussionRequest
  | PublishTopicRequest
  | MentionsRequest
  | SendRequest
  | StartDmRequest
  | ReadMarkRequest
  | LocalModelRequest
  | SaveLocalModelRequest
  | CheckLocalModelRequest
  | ListLocalModelsRequest
  | SettingsRequest
  | WorkspaceAccessRequest
  | SaveSettingsRequest
  | HideAgentRequest
  | RemoveAgentRequest;

/** One operation of the page, as the store builds it. */
export type PageRequest = DirectRequest | SignedInRequest;

/** The operation name of every request. */
export type Op = PageRequest["op"];

/** The request of one operation, looked up by its name. */
export type RequestOf<O extends Op> = Extract<PageRequest, { readonly op: O }>;

/**
 * What travels as the command's `request`: the operation with, for signed-in
 * operations, the session revision and, for cached reads, the snapshot flag.
 */
export type DesktopRequest =
  | DirectRequest
  | (SignedInRequest & { readonly revision?: string | null; readonly snapshot?: boolean });
