// The page's one view-model store. It holds the view state, sends every
// request and owns the session life cycle; each concern lives in a module
// of its own and the class gathers them as its methods.
//
// The fields below are the store's own: views read only `ViewState` (through
// `get` and `subscribe`) and act only through the methods.

import { invokeDesktop, type DesktopIpc } from "../desktop/channel";
import type {
  HelpTarget,
  HideAgentRequest,
  ManualProvider,
  RemoveAgentRequest,
  SaveLocalModelRequest,
  SaveSettingsRequest,
  SignedInRequest,
  CheckLocalModelRequest,
  LocalModelRequest,
} from "../desktop/requests";
import { callInScope, readInScope, type SessionCallHost, type SessionScope } from "../desktop/sessionCalls";
import type { ErrorReply } from "../model/errors";
import type { AgentConnection, AgentWorkspace, MentionCandidate, ModelOption, Room, RoomKind, WorkspaceAccess } from "../model";
import * as conversation from "./conversation";
import type { DenialStorage } from "./denialStorage";
import * as denials from "./denials";
import { newIdempotencyKey } from "./idempotency";
import * as inbox from "./inbox";
import * as keptDraftSteps from "./keptDraftSteps";
import { draftsOfListedRooms, type KeptDraft, type RoomLoss } from "./keptDrafts";
import * as localModel from "./localModel";
import * as navigation from "./navigation";
import * as refresh from "./refresh";
import * as roomLists from "./rooms";
import * as roster from "./roster";
import * as session from "./session";
import { newCatalogs, newToken, type Catalogs, type MembershipToken, type Token } from "./tokens";
import {
  applyPatch,
  initialViewState,
  type DiscussionEntry,
  type Draft,
  type DraftError,
  type DraftPhase,
  type LoginChallenge,
  type PageName,
  type Phase,
  type ViewPatch,
  type ViewState,
} from "./viewState";
import type { TextKey } from "../i18n";

export type Listener = () => void;

/** The refresh job in flight: one per session scope. */
export interface SyncJob {
  readonly scope: SessionScope;
  readonly explicit: boolean;
  readonly task: Promise<void>;
}

/** The inbox read in flight. */
export interface InboxJob {
  readonly cursor?: string;
  readonly task: Promise<void>;
}

/** The last shell_ready report sent. */
export interface ReadyReport {
  readonly document: string;
  readonly revision: string | null;
}

export type RosterMode = "synced" | "live" | "snapshot";
export type HistoryMode = "open" | "background" | "check";
export type InboxDirection = "next" | "previous";
export type WorkspaceResult =
  | ""
  | "workspaceChanged"
  | "workspaceOffline"
  | "workspaceAccessUnavailable"
  | "workspaceRejected"
  | "workspaceUnconfirmed";
export type DeviceActionResult = "" | "actionUnavailable" | "settingsChanged";
export type DeviceActionRequest = SaveSettingsRequest | HideAgentRequest | RemoveAgentRequest;
export type RemovalCheck = AgentConnection | "missing" | "unconfirmed";
export type ModelRequest = LocalModelRequest | CheckLocalModelRequest | SaveLocalModelRequest;
export type DraftEdit = Partial<Pick<Draft, "text" | "reply" | "replyPreview" | "mention">>;
/** Where an inbox request points: an `InboxItem` or the shown `InboxSource`. */
export interface InboxTarget {
  readonly topic: string;
  readonly id: string;
}

export class DesktopStore {
  /** The send function. */
  readonly ipc: DesktopIpc;
  /** Where denial sets are stored; the page's local storage unless given, taken at first use. */
  denialStorage: DenialStorage | undefined;
  view: ViewState = initialViewState("", "boot");
  readonly listeners = new Set<Listener>();
  /** The session shown; none unless the phase is `workspace`. */
  scope: SessionScope | undefined = undefined;
  /** A revision that counts as signed out in later session answers. */
  rejected: string | undefined = undefined;
  /** The revision whose sign-out is pending. */
  logoutRevision: string | undefined = undefined;
  ready: ReadyReport | undefined = undefined;
  sessionJob: Promise<void> | undefined = undefined;
  syncJob: SyncJob | undefined = undefined;
  inboxJob: InboxJob | undefined = undefined;
  /** Room id to the token of its history read in flight. */
  readonly requests = new Map<string, Token>();
  /** Roster load and device write token. */
  roster: Token = newToken();
  /** A device write or removal check is in flight. */
  deviceWrite = false;
  /** The next devices read must be online. */
  rosterRequiresOnline = false;
  sessionEpoch: Token = newToken();
  /** Replaced when the page or the selection changes. */
  selection: Token = newToken();
  /** List read tokens. */
  catalogs: Catalogs = newCatalogs();
  /** Room id to its remembered membership token. */
  readonly roomEpochs = new Map<string, MembershipToken>();
  /** Room id to the earliest clock time of its next online history read. */
  readonly timeouts = new Map<string, number>();
  /** The denial set cannot be trusted: lists are read online. */
  roomsRequireOnline = false;
  /**
   * Rooms the page listed itself (a started conversation, a topic opened
   * from the inbox) that no list answer has held yet.
   */
  readonly addedRooms = new Set<string>();
  /**
   * Drafts of sessions shown before, in the page's memory only, until a
   * session that may show them gives them back (keptDraftSteps.ts).
   */
  keptDrafts: readonly KeptDraft[] = [];
  /** The account an online account read named for a session revision. */
  confirmedAccount: { readonly revision: string; readonly account: string } | undefined = undefined;
  /** The serial of the last key given to a kept draft. */
  keptTextSerial = 0;
  /** The sign-in code whose poll succeeded: it is never polled again. */
  grantedChallenge: LoginChallenge | undefined = undefined;

  private readonly callHost: SessionCallHost;

  constructor(ipc: DesktopIpc = invokeDesktop, denialStorage?: DenialStorage) {
    this.ipc = ipc;
    this.denialStorage = denialStorage;
    this.callHost = {
      ipc: (request) => this.ipc(request),
      currentScope: () => this.scope,
      reject: (scope) => this.reject(scope),
      resetUnconfirmedAccess: (revision) => this.changeSession(revision, this.view.version, "accessUnconfirmed"),
      lockSignout: (revision) => this.lockSignout(revision),
    };
  }

  // --- state and change notification ---

  /** The current view state; the same object until the next change. */
  readonly get = (): ViewState => this.view;

  /** Adds a change listener; returns the function that removes it. */
  readonly subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /**
   * A new view state with the patch over the old one, then every listener
   * in order. Whichever step writes a list or a draft, a draft that outlived
   * its room's listing belongs to the room again once it is listed.
   */
  set(patch: ViewPatch): void {
    let view = applyPatch(this.view, patch);
    if (patch.topics !== undefined || patch.dms !== undefined || patch.drafts !== undefined || patch.keptTexts !== undefined) {
      const drafts = draftsOfListedRooms(view);
      if (drafts.drafts !== view.drafts || drafts.keptTexts !== view.keptTexts) view = { ...view, ...drafts };
    }
    this.view = view;
    for (const listener of [...this.listeners]) listener();
  }

  // --- the channel ---

  call(scope: SessionScope, request: SignedInRequest): Promise<unknown> {
    return callInScope(this.callHost, scope, request);
  }

  read(scope: SessionScope, request: SignedInRequest, snapshot = true): Promise<unknown> {
    return readInScope(this.callHost, scope, request, snapshot);
  }

  // --- session and refresh ---

  shellReady(view: ViewState, document: string): void {
    session.shellReady(this, view, document);
  }
  changeSession(revision: string | undefined, version: string, notice?: TextKey, phase?: Phase): void {
    session.changeSession(this, revision, version, notice, phase);
  }
  reject(scope: SessionScope): void {
    session.reject(this, scope);
  }
  lockSignout(revision: string, version: string = this.view.version): void {
    session.lockSignout(this, revision, version);
  }
  refreshSession(): Promise<void> {
    return session.refreshSession(this);
  }
  beginLogin(): Promise<void> {
    return session.beginLogin(this);
  }
  openLogin(): Promise<void> {
    return session.openLogin(this);
  }
  pollLogin(): Promise<void> {
    return session.pollLogin(this);
  }
  cancelLogin(): Promise<void> {
    return session.cancelLogin(this);
  }
  /** Signs out; with unsent drafts only once the person confirmed discarding them (`discardUnsent`). */
  logout(discardUnsent = false): Promise<void> {
    return session.logout(this, discardUnsent);
  }
  openHelp(target: HelpTarget): Promise<boolean> {
    return session.openHelp(this, target);
  }
  errorNotice(error: unknown): "updateRequired" | "localUnavailable" {
    return session.errorNotice(error);
  }
  refresh(explicit = false): Promise<void> {
    return refresh.refresh(this, explicit);
  }
  load(scope: SessionScope, rosterToken: Token | undefined, explicit: boolean, synced?: boolean): Promise<void> {
    return refresh.load(this, scope, rosterToken, explicit, synced);
  }
  loadPart(scope: SessionScope, op: "contacts" | "unread", onSuccess: (answer: unknown) => ViewPatch, onGone: ViewPatch): Promise<void> {
    return refresh.loadPart(this, scope, op, onSuccess, onGone);
  }

  // --- rooms, denials, inbox and navigation ---

  getRoom(kind: RoomKind, id: string): Room | undefined {
    return roomLists.getRoom(this, kind, id);
  }
  listKey(kind: RoomKind): "topics" | "dms" {
    return roomLists.listKey(kind);
  }
  activeRoom(): Room | undefined {
    return roomLists.activeRoom(this);
  }
  authorized(room: Room): Room | undefined {
    return roomLists.authorized(this, room);
  }
  olderMembership(room: Room): boolean {
    return roomLists.olderMembership(this, room);
  }
  rememberMembership(room: Room): void {
    roomLists.rememberMembership(this, room);
  }
  clearRoom(room: Room, loss: RoomLoss = "left"): ViewPatch {
    return roomLists.clearRoom(this, room, loss);
  }
  denyRoom(room: Room): void {
    roomLists.denyRoom(this, room);
  }
  handleTopicDenial(scope: SessionScope, room: Room, error: unknown): boolean {
    return roomLists.handleTopicDenial(this, scope, room, error);
  }
  loadRooms(scope: SessionScope, kind: RoomKind, explicit: boolean, checkRoom?: Room): Promise<boolean> {
    return roomLists.loadRooms(this, scope, kind, explicit, checkRoom);
  }
  restoreDenials(revision: string): Set<string> | undefined {
    return denials.restoreDenials(this, revision);
  }
  saveDenials(revision: string, set: ReadonlySet<string>, forced = false): void {
    denials.saveDenials(this, revision, set, forced);
  }
  refreshInbox(direction?: InboxDirection): Promise<void> | undefined {
    return inbox.refreshInbox(this, direction);
  }
  invalidateInbox(topicId: string): void {
    inbox.invalidateInbox(this, topicId);
  }
  openInboxSource(target: InboxTarget): Promise<void> {
    return inbox.openInboxSource(this, target);
  }
  setDiscussion(topicId: string, messageId: string, entry: DiscussionEntry): void {
    inbox.setDiscussion(this, topicId, messageId, entry);
  }
  navigate(page: PageName): void {
    navigation.navigate(this, page);
  }
  select(kind: RoomKind, id?: string): void {
    navigation.select(this, kind, id);
  }
  selectDevice(id?: string): void {
    navigation.selectDevice(this, id);
  }

  // --- devices, agents and local model ---

  loadRoster(scope: SessionScope, mode: RosterMode = "snapshot"): Promise<boolean> {
    return roster.loadRoster(this, scope, mode);
  }
  setRoster(patch: ViewPatch, authoritative = false): void {
    roster.setRoster(this, patch, authoritative);
  }
  denyWorkspace(agentId: string): void {
    roster.denyWorkspace(this, agentId);
  }
  changeWorkspaceAccess(agentId: string, workspace: AgentWorkspace | undefined, mode: WorkspaceAccess): Promise<WorkspaceResult> {
    return roster.changeWorkspaceAccess(this, agentId, workspace, mode);
  }
  deviceAction(request: DeviceActionRequest): Promise<DeviceActionResult> {
    return roster.deviceAction(this, request);
  }
  checkDeviceRemoval(agentId: string): Promise<RemovalCheck> {
    return roster.checkDeviceRemoval(this, agentId);
  }
  localModel(request: ModelRequest): Promise<boolean> {
    return localModel.localModel(this, request);
  }
  listModels(connection: ManualProvider): Promise<ModelOption[] | undefined> {
    return localModel.listModels(this, connection);
  }
  newIdempotencyKey(): string {
    return newIdempotencyKey();
  }

  // --- conversations ---

  loadHistory(room: Room, mode: HistoryMode = "check"): Promise<boolean> {
    return conversation.loadHistory(this, room, mode);
  }
  checkTopicPosting(room: Room): Promise<boolean> {
    return conversation.checkTopicPosting(this, room);
  }
  findMentions(room: Room, query: string): Promise<MentionCandidate[]> {
    return conversation.findMentions(this, room, query);
  }
  refreshPreparations(room: Room): Promise<void> {
    return conversation.refreshPreparations(this, room);
  }
  setDraft(roomId: string, draft: Draft): void {
    conversation.setDraft(this, roomId, draft);
  }
  editDraft(room: Room, patch: DraftEdit): void {
    conversation.editDraft(this, room, patch);
  }
  discardDraft(room: Pick<Room, "kind" | "id">): void {
    conversation.discardDraft(this, room);
  }
  useKeptText(key: string): void {
    keptDraftSteps.useKeptText(this, key);
  }
  discardKeptText(key: string): void {
    keptDraftSteps.discardKeptText(this, key);
  }
  checkDraft(room: Room): Promise<void> {
    return conversation.checkDraft(this, room);
  }
  confirmResend(room: Room, open: boolean): void {
    conversation.confirmResend(this, room, open);
  }
  send(room: Room, resend = false): Promise<void> {
    return conversation.send(this, room, resend);
  }
  sendError(error: ErrorReply): { phase: DraftPhase; error?: DraftError } {
    return conversation.sendError(error);
  }
  markRead(room: Room, sequence: number): Promise<boolean> {
    return conversation.markRead(this, room, sequence);
  }
  openAgentDM(agentId: string): Promise<boolean> {
    return conversation.openAgentDM(this, agentId);
  }
}
