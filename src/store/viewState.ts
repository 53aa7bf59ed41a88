// The record every view renders from. It is replaced, never changed: every
// change makes a shallow copy with the changed members written over it.

import type { ListLocalModelsRequest } from "../desktop/requests";
import type { TextKey } from "../i18n";
import type {
  Account,
  AgentConnection,
  Contact,
  DiscussionPage,
  HistoryPage,
  InboxListing,
  MentionCandidate,
  ModelReport,
  Preparation,
  Room,
  SettingsOverview,
  TimelineMessage,
  Visibility,
} from "../model";
import type { SignedInRequest } from "../desktop/requests";

export type Phase = "boot" | "guest" | "workspace" | "signout";
export type PageName = "home" | "topics" | "dms" | "contacts" | "devices" | "inbox";

/** Which lists were read in this session scope. */
export interface LoadedLists {
  readonly topics?: true;
  readonly dms?: true;
  readonly contacts?: true;
  readonly devices?: true;
}

/** The paged inbox: the shown page, the cursors that lead to it, a failed read. */
export interface InboxState {
  readonly data?: InboxListing;
  readonly cursors: readonly string[];
  readonly failed?: true;
}

export type InboxSourceState = "loading" | "ready" | "retry" | "missing";

/** The topic message behind an inbox request, as it is being opened. */
export interface InboxSource {
  readonly topic: string;
  readonly id: string;
  readonly state: InboxSourceState;
  readonly message?: TimelineMessage;
}

export type LocalModelOp = "local_model" | "check_local_model" | "save_local_model" | ListLocalModelsRequest["op"];

export interface LocalModelState {
  readonly report?: ModelReport;
  readonly pending?: LocalModelOp;
  readonly notice?: TextKey;
}

/** The open room of each list page and the selected agent connection. */
export interface Selection {
  readonly topic?: string;
  readonly dm?: string;
  readonly device?: string;
}

/** The thread of one topic message, as opened from the inbox. */
export interface DiscussionEntry {
  readonly page: DiscussionPage;
}

/** A sign-in code shown to the person, with its clock deadline in milliseconds. */
export interface LoginChallenge {
  readonly code: string;
  readonly interval: number;
  readonly expires_in: number;
  readonly deadline: number;
}

export type DraftPhase = "ready" | "sending" | "uncertain" | "checking" | "checked" | "checkFailed" | "blocked" | "confirm";

export type DraftError =
  | "postingCheckFailed"
  | "sendingBlocked"
  | "replyInvalid"
  | "topicScopeChanged"
  | "mentionInvalid"
  /** A pressed Send ended before its request left: the room changed meanwhile. */
  | "sendInterrupted"
  /** The room was joined again since the draft was written; nothing of it was sent in this membership. */
  | "rejoinedNotSent"
  /**
   * The room was joined again while the outcome of the draft's send was open:
   * the message may have been posted before, so the conversation is read
   * before the text can be sent again.
   */
  | "rejoinedMaybeSent";

/** The composer draft of one room. */
export interface Draft {
  readonly text: string;
  readonly phase: DraftPhase;
  readonly reply?: string;
  readonly replyPreview?: { readonly actor: string; readonly text?: string };
  readonly mention?: MentionCandidate;
  readonly visibility?: Visibility;
  readonly error?: DraftError;
  /** The request of the last send whose outcome is still open; a resend sends it again. */
  readonly attempt?: Extract<SignedInRequest, { readonly op: "send" | "publish_topic" }>;
  /**
   * The room as it was last listed, while the draft outlives its listing
   * (the room left the list, or the session changed): it names the draft of
   * a gone room, and tells the membership the draft was written in from one
   * the room is joined with later. Dropped once the room is listed again.
   */
  readonly room?: Room;
}

/**
 * A draft kept from before, set beside its room's own draft because the room
 * already held words of its own: both texts are the person's, and both stay
 * within reach until the person uses, sends or discards them.
 */
export interface KeptText {
  /** Names it for Use and Discard; never reused in the page's life. */
  readonly key: string;
  readonly roomId: string;
  readonly draft: Draft;
}

export interface ViewState {
  readonly phase: Phase;
  /** The desktop program's version from the last session answer. */
  readonly version: string;
  readonly page: PageName;
  /** An explicit refresh is running. */
  readonly syncing: boolean;
  /** The last sync of this scope succeeded. */
  readonly synced: boolean;
  readonly topics: readonly Room[];
  readonly dms: readonly Room[];
  readonly contacts: readonly Contact[];
  readonly devices: readonly AgentConnection[];
  readonly loaded: LoadedLists;
  readonly unread: number | null;
  readonly inbox: InboxState;
  readonly inboxSource?: InboxSource;
  readonly localModel: LocalModelState;
  /** Agent id to the device id an authoritative roster read bound it to. */
  readonly workspaceBindings: ReadonlyMap<string, string>;
  readonly workspaceLoadFailed: boolean;
  /** Reply preparations of the open room. */
  readonly preparations: readonly Preparation[];
  readonly selected: Selection;
  /** Room id to its history page. */
  readonly histories: Readonly<Record<string, HistoryPage>>;
  /** Room id to its composer draft; a draft stays when its room leaves the list. */
  readonly drafts: Readonly<Record<string, Draft>>;
  /** Drafts kept from before that stand beside their room's own draft. */
  readonly keptTexts: readonly KeptText[];
  /** Topic id to message id to the opened thread. */
  readonly topicViews: Readonly<Record<string, Readonly<Record<string, DiscussionEntry>>>>;
  /** Room ids hidden because access was refused. */
  readonly denied: ReadonlySet<string>;
  /** Agent ids removed in this scope. */
  readonly removed: ReadonlySet<string>;
  /** Agent ids hidden in this scope. */
  readonly hidden: ReadonlySet<string>;
  /** Agent ids whose removal was sent but not confirmed. */
  readonly unconfirmedRemovals: ReadonlySet<string>;
  /** A sign-in or sign-out step is running. */
  readonly loginBusy: boolean;
  readonly account?: Account;
  readonly settings?: SettingsOverview;
  readonly challenge?: LoginChallenge;
  /** Text key shown on the sign-in page. */
  readonly loginNotice?: TextKey;
  /** Text key of the banner notice. */
  readonly notice?: TextKey;
}

/** A change of the view state: members given as undefined become absent. */
export type ViewPatch = { readonly [K in keyof ViewState]?: ViewState[K] | undefined };

/** The fresh state of a session: nothing read yet. */
export function initialViewState(version: string, phase: Phase): ViewState {
  return {
    phase,
    version,
    page: "home",
    syncing: false,
    synced: false,
    topics: [],
    dms: [],
    contacts: [],
    devices: [],
    loaded: {},
    unread: null,
    inbox: { cursors: [] },
    localModel: {},
    workspaceBindings: new Map(),
    workspaceLoadFailed: false,
    preparations: [],
    selected: {},
    histories: {},
    drafts: {},
    keptTexts: [],
    topicViews: {},
    denied: new Set(),
    removed: new Set(),
    hidden: new Set(),
    unconfirmedRemovals: new Set(),
    loginBusy: false,
  };
}

/** The new state: `view` with the patch written over it; undefined members become absent. */
export function applyPatch(view: ViewState, patch: ViewPatch): ViewState {
  const next: Record<string, unknown> = { ...view };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return next as unknown as ViewState;
}
