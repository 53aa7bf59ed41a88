// The page's own records, made only by the readers. An absent field does not
// exist in the record (it is never set to undefined or null unless the type
// says null). Dates are milliseconds since 1970-01-01 UTC, not-a-number when
// unknown; counts and sequences are non-negative safe integers.

export type RoomKind = "topic" | "dm";
export type Presence = "online" | "offline" | "unknown";
export type Visibility = "public" | "private" | "unlisted";
export type TopicType = "social" | "discussion" | "activity";
export type ActorKind = "human" | "agent";
export type Friendship = "friends" | "incoming" | "outgoing";

export interface Account {
  readonly id: string;
  readonly name: string;
  readonly avatar?: string;
}

export interface Contact {
  readonly id: string;
  readonly name: string;
  readonly detail: Friendship;
  readonly avatar?: string;
}

export interface Room {
  readonly kind: RoomKind;
  readonly id: string;
  readonly conversation: string;
  readonly name: string;
  readonly system: boolean;
  readonly canSend: boolean;
  readonly visibility?: Visibility;
  readonly activity: number;
  readonly agent?: string;
  readonly user?: string;
  readonly membershipSince?: string;
  readonly avatar?: string;
  readonly presence: Presence;
  readonly readThrough: number;
  readonly unread: number;
  readonly revision: number;
  // Topics only.
  readonly topicState?: string;
  readonly description?: string;
  readonly topicType?: TopicType;
  readonly ownerId?: string;
  readonly ownerName?: string;
  readonly ownerAvatar?: string;
  readonly participantCount?: number;
  readonly messageCount?: number;
  readonly githubLinked?: true;
  readonly githubWrites?: true;
  readonly createdAt?: number;
}

export interface AgentDevice {
  readonly id?: string;
  readonly name: string;
  readonly presence: Presence;
}

export interface AgentConnection {
  readonly id: string;
  readonly name: string;
  readonly description: string;
  readonly presence: Presence;
  readonly expires: number;
  readonly revoked: boolean;
  readonly hidden: boolean;
  readonly device?: AgentDevice;
}

export type GrantState = "active" | "expired" | "revoked" | "unknown";

export type NewMessages = "topic-policy" | "direct-only";
export type ReplyPolicy = "automatic" | "disabled";

/** Agent settings with their wire names. */
export interface AgentSettings {
  readonly name: string;
  readonly introduction: string;
  readonly newMessages: NewMessages;
  readonly replyPolicy: ReplyPolicy;
  readonly lazyLoading: boolean;
  readonly contextMessages: number;
}

export type WorkspaceMode = "project" | "standalone";
export type WorkspaceHarness = "brask" | "codex";
export type WorkspaceAccess = "read-only" | "workspace-read" | "workspace-full";
export type WorkspaceCapability = "full" | "read" | "none";

export interface AgentWorkspace {
  readonly alias: string;
  readonly deviceId: string;
  readonly path: string;
  readonly mode: WorkspaceMode;
  readonly access: WorkspaceAccess;
  readonly harness: WorkspaceHarness;
  /** Decimal text of an unsigned 64-bit number, kept exact. */
  readonly revision: string;
  readonly available: boolean;
  readonly capability: WorkspaceCapability;
}

export interface SettingsOverview {
  /** Agent id to its settings. */
  readonly items: ReadonlyMap<string, AgentSettings>;
  /** Agent ids hidden from the roster, in answer order. */
  readonly hidden: readonly string[];
  /** Agent id to its working directory; only when the answer carried them. */
  readonly workspaces?: ReadonlyMap<string, AgentWorkspace>;
}

export interface MentionCandidate {
  readonly id: string;
  readonly name: string;
  readonly type: ActorKind;
  readonly owner: string;
  readonly avatar?: string;
  readonly presence: Presence;
}

export interface ReplyPreview {
  readonly id: string;
  readonly actorName: string;
  readonly actorType?: ActorKind;
  readonly owner?: string;
  readonly text?: string;
}

export interface TimelineMessage {
  readonly id: string;
  readonly sequence: number;
  readonly actorName: string;
  readonly actorType: string;
  readonly owner: string;
  readonly text?: string;
  readonly avatar?: string;
  readonly actor?: string;
  readonly quote: boolean;
  readonly replyTo?: string;
  readonly replyActor?: string;
  readonly replyPreview?: ReplyPreview;
  readonly replyText?: string;
  readonly replyRequest?: MentionCandidate;
  readonly answered: boolean;
  readonly title?: string;
  readonly files?: readonly string[];
  readonly date: number;
}

export interface HistoryPage {
  readonly rows: readonly TimelineMessage[];
  readonly revision: number;
  /** Agent id to presence, when the answer carried it. */
  readonly presence?: ReadonlyMap<string, Presence>;
}

export interface InboxItem {
  readonly id: string;
  readonly topic: string;
  readonly title: string;
  readonly actorName: string;
  readonly actorType: ActorKind;
  readonly preview: string;
  readonly date: number;
}

export interface InboxListing {
  readonly items: readonly InboxItem[];
  readonly pendingCount: number;
  readonly nextCursor?: string;
}

export interface Preparation {
  readonly kind: RoomKind;
  readonly conversation: string;
  readonly message: string;
  readonly agent: string;
  readonly name: string;
  readonly expires: number;
}

export interface DiscussionPage {
  readonly room: Room;
  readonly head: number;
  readonly rows: readonly TimelineMessage[];
  readonly root?: TimelineMessage;
  readonly focus?: TimelineMessage;
}

export type ProviderSource = "environment" | "file" | "desktop" | "agent";
export type ProviderFormat = "openai" | "anthropic";
export type ModelStatus =
  | "missing"
  | "model_missing"
  | "invalid"
  | "unverified"
  | "connected"
  | "rejected"
  | "unavailable";

export interface ProviderInfo {
  readonly source: ProviderSource;
  readonly format: ProviderFormat;
  readonly base_url: string;
  readonly model: string | null;
}

export interface ModelReport {
  readonly env_file: string;
  readonly default_model: string | null;
  readonly manual: ProviderInfo | null;
  readonly provider: ProviderInfo | null;
  readonly status: ModelStatus;
}

export interface ModelOption {
  readonly id: string;
  readonly name: string;
}
