// The conversation engine: history, mentions, reply preparations, drafts,
// sending, read marks and opening an agent's conversation. The bodies here
// are placeholders until the engine lands; they do nothing.

import type { ErrorReply } from "../model/errors";
import type { MentionCandidate, Room } from "../model";
import type { DesktopStore, DraftEdit, HistoryMode } from "./desktopStore";
import type { Draft, DraftError, DraftPhase } from "./viewState";

export async function loadHistory(store: DesktopStore, room: Room, mode: HistoryMode): Promise<boolean> {
  void store, room, mode;
  return false;
}

export async function checkTopicPosting(store: DesktopStore, room: Room): Promise<boolean> {
  void store, room;
  return false;
}

export async function findMentions(store: DesktopStore, room: Room, query: string): Promise<MentionCandidate[]> {
  void store, room, query;
  return [];
}

export async function refreshPreparations(store: DesktopStore, room: Room): Promise<void> {
  void store, room;
}

export function setDraft(store: DesktopStore, roomId: string, draft: Draft): void {
  store.set({ drafts: { ...store.view.drafts, [roomId]: draft } });
}

export function editDraft(store: DesktopStore, room: Room, patch: DraftEdit): void {
  void store, room, patch;
}

export function discardDraft(store: DesktopStore, room: Room): void {
  void store, room;
}

export async function checkDraft(store: DesktopStore, room: Room): Promise<void> {
  void store, room;
}

export function confirmResend(store: DesktopStore, room: Room, open: boolean): void {
  void store, room, open;
}

export async function send(store: DesktopStore, room: Room, resend: boolean): Promise<void> {
  void store, room, resend;
}

export function sendError(error: ErrorReply): { phase: DraftPhase; error?: DraftError } {
  void error;
  return { phase: "uncertain" };
}

export async function markRead(store: DesktopStore, room: Room, sequence: number): Promise<boolean> {
  void store, room, sequence;
  return false;
}

export async function openAgentDM(store: DesktopStore, agentId: string): Promise<boolean> {
  void store, agentId;
  return false;
}
