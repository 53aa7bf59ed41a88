// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { useSyncExternalStore } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import { translator } from "../../i18n";
import type { MentionCandidate, Room, TimelineMessage } from "../../model";
import { MENTION_PAUSE_MS, TopicComposer } from "./TopicComposer";
import { idOf, messageRow, topicRoom } from "./testRecords";
import { emptyDraft, type Draft, type DraftPatch, type TopicComposerStore } from "./topicStore";

const t = translator("en");

interface PendingLookup {
  readonly query: string;
  readonly answer: (entries: MentionCandidate[]) => Promise<void>;
}

/**
 * A stand-in for the store's conversation methods: it keeps one room's
 * draft the way the store does (edits only while `ready` in a room that can
 * send) and holds every mention lookup until the test answers it.
 */
class ComposerStore implements TopicComposerStore {
  room: Room;
  draft: Draft;
  readonly lookups: PendingLookup[] = [];
  private readonly listeners = new Set<() => void>();
  postingAnswer: (confirmed: boolean, room?: Room) => Promise<void> = async () => {};

  constructor(room: Room, draft: Draft = emptyDraft) {
    this.room = room;
    this.draft = draft;
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  change(room: Room, draft: Draft) {
    this.room = room;
    this.draft = draft;
    for (const listener of this.listeners) listener();
  }

  findMentions = vi.fn(
    (_room: Room, query: string) =>
      new Promise<MentionCandidate[]>((resolve) => {
        this.lookups.push({ query, answer: async (entries) => act(async () => resolve(entries)) });
      }),
  );
  editDraft = vi.fn((_room: Room, patch: DraftPatch) => {
    if (!this.room.canSend || this.draft.phase !== "ready") return;
    const next: Record<string, unknown> = { ...this.draft, ...patch };
    if ("reply" in patch && patch.reply === undefined) delete next.replyPreview;
    for (const name of Object.keys(next)) if (next[name] === undefined) delete next[name];
    delete next.error;
    this.change(this.room, next as unknown as Draft);
  });
  send = vi.fn(async () => {});
  checkDraft = vi.fn(async () => {});
  discardDraft = vi.fn();
  confirmResend = vi.fn();
  checkTopicPosting = vi.fn(
    () =>
      new Promise<boolean>((resolve) => {
        this.postingAnswer = async (confirmed, room) =>
          act(async () => {
            if (room) this.change(room, this.draft);
            resolve(confirmed);
          });
      }),
  );
}

function Harness({ store, timeline, onSubmitted }: { store: ComposerStore; timeline: readonly TimelineMessage[]; onSubmitted: () => void }) {
  const state = useSyncExternalStore(store.subscribe, () => store.draft);
  const room = useSyncExternalStore(store.subscribe, () => store.room);
  return <TopicComposer room={room} desktop={store} t={t} draft={state} timeline={timeline} onSubmitted={onSubmitted} />;
}

function show(draft: Draft = emptyDraft, room: Room = topicRoom(1), timeline: readonly TimelineMessage[] = []) {
  const store = new ComposerStore(room, draft);
  const onSubmitted = vi.fn();
  const view = renderInKit(<Harness store={store} timeline={timeline} onSubmitted={onSubmitted} />);
  return { store, onSubmitted, view };
}

const editor = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Message" });
const sendButton = () => screen.getByRole<HTMLButtonElement>("button", { name: "Send" });
const hint = () => document.querySelector(".topic-composer-hint")?.textContent;
const picker = () => screen.queryByRole("list", { name: "Mention a participant" });

/** Types the whole text with the caret at its end (or at `caret`). */
function type(text: string, caret = text.length) {
  const element = editor();
  element.focus();
  fireEvent.change(element, { target: { value: text } });
  fireEvent.select(element);
  if (caret !== text.length) moveCaret(caret);
}

/** Moves the caret as a click or an arrow key would. */
function moveCaret(caret: number) {
  editor().setSelectionRange(caret, caret);
  fireEvent.select(editor());
}

function pause(ms = MENTION_PAUSE_MS) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

function candidate(n: number, fields: Partial<MentionCandidate> = {}): MentionCandidate {
  return { id: idOf("usr", n), name: `name${n}`, type: "human", owner: "", presence: "unknown", ...fields };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("mention lookups", () => {
  it("looks the typed mention up after a pause, shows the loading hint and blocks sending until the answer", async () => {
    const { store } = show();
    type("hello @");
    expect(store.findMentions).not.toHaveBeenCalled();
    expect(hint()).toBe("Finding mentions… · Esc to dismiss");
    expect(sendButton().disabled).toBe(true);
    pause(MENTION_PAUSE_MS - 1);
    expect(store.findMentions).not.toHaveBeenCalled();
    pause(1);
    expect(store.lookups.map((lookup) => lookup.query)).toEqual([""]);
    await store.lookups[0]!.answer([]);
    expect(picker()).toBeNull();
    expect(hint()).toBe("Ctrl+Enter to send");
    expect(sendButton().disabled).toBe(false);
  });

  it("asks once per pause, for the last key typed, and never shows an answer for an outdated key", async () => {
    const { store } = show();
    type("@a");
    pause(100);
    type("@ab");
    pause(MENTION_PAUSE_MS);
    expect(store.lookups.map((lookup) => lookup.query)).toEqual(["ab"]);
    type("@abc");
    await store.lookups[0]!.answer([candidate(1)]);
    expect(picker()).toBeNull();
    expect(hint()).toBe("Finding mentions… · Esc to dismiss");
    pause();
    await store.lookups[1]!.answer([candidate(2)]);
    expect(within(picker()!).getByText("name2")).toBeTruthy();
    expect(hint()).toBe("Enter to select · Esc to dismiss");
  });

  it.each([
    ["an at sign right after a letter", "mail@x", undefined],
    ["a query of 48 characters", `@${"q".repeat(48)}`, "q".repeat(48)],
    ["a query of 49 characters", `@${"q".repeat(49)}`, undefined],
    ["an at sign at the start", "@", ""],
    ["an at sign after a line break", "hi\n@bo", "bo"],
  ])("%s", (_, text, query) => {
    const { store } = show();
    type(text);
    pause();
    expect(store.lookups.map((lookup) => lookup.query)).toEqual(query === undefined ? [] : [query]);
  });

  it("closes the picker on Escape until the text is edited, and opens a new lookup behind another at sign", async () => {
    const { store } = show();
    type("@al and @bo");
    pause();
    await store.lookups[0]!.answer([candidate(1)]);
    expect(picker()).not.toBeNull();
    expect(fireEvent.keyDown(editor(), { key: "Escape" })).toBe(false);
    expect(picker()).toBeNull();
    expect(hint()).toBe("Ctrl+Enter to send");
    pause();
    expect(store.lookups).toHaveLength(1);

    // The caret behind the first at sign: another trigger, another lookup.
    moveCaret(3);
    pause();
    expect(store.lookups.map((lookup) => lookup.query)).toEqual(["bo", "al"]);

    // Back at the dismissed trigger it stays closed, until an edit clears the dismissal.
    moveCaret(11);
    pause();
    expect(store.lookups).toHaveLength(2);
    type("@al and @bo!", 11);
    pause();
    expect(store.lookups.map((lookup) => lookup.query)).toEqual(["bo", "al", "bo"]);
  });
});

describe("choosing a candidate with the keyboard", () => {
  async function withThree() {
    const shown = show();
    type("Ask @na please", 7);
    pause();
    await shown.store.lookups[0]!.answer([candidate(1), candidate(2, { type: "agent", owner: "Ann", presence: "online" }), candidate(3)]);
    return shown;
  }
  const selectedName = () => picker()?.querySelector('[data-selected="true"] .topic-mention-name')?.textContent;

  it("moves the selection with the arrows, wrapping at both ends", async () => {
    await withThree();
    expect(selectedName()).toBe("name1");
    fireEvent.keyDown(editor(), { key: "ArrowUp" });
    expect(selectedName()).toBe("name3");
    fireEvent.keyDown(editor(), { key: "ArrowDown" });
    expect(selectedName()).toBe("name1");
    fireEvent.keyDown(editor(), { key: "ArrowDown" });
    expect(selectedName()).toBe("name2");
    // With a modifier the keys keep their default.
    expect(fireEvent.keyDown(editor(), { key: "ArrowDown", shiftKey: true })).toBe(true);
    expect(selectedName()).toBe("name2");
    expect(within(picker()!).getByText("Agent · Owner: Ann · Online")).toBeTruthy();
  });

  it("inserts the name on Enter, puts the caret after it, records the mention and drops it when the name is deleted", async () => {
    const { store } = await withThree();
    fireEvent.keyDown(editor(), { key: "ArrowUp" });
    expect(fireEvent.keyDown(editor(), { key: "Enter" })).toBe(false);
    expect(store.draft.text).toBe("Ask @name3  please");
    expect(store.draft.mention?.id).toBe(idOf("usr", 3));
    expect(picker()).toBeNull();
    act(() => {
      vi.advanceTimersToNextFrame();
    });
    expect(document.activeElement).toBe(editor());
    expect(editor().selectionStart).toBe("Ask @name3 ".length);
    expect(screen.getByRole("button", { name: "Remove reply request" })).toBeTruthy();

    type("Ask @name please");
    expect(store.draft.mention).toBeUndefined();
  });

  it("sends nothing on Ctrl+Enter while the picker is open, and inserts no line break", async () => {
    const { store, onSubmitted } = await withThree();
    expect(fireEvent.keyDown(editor(), { key: "Enter", ctrlKey: true })).toBe(false);
    expect(store.send).not.toHaveBeenCalled();
    expect(onSubmitted).not.toHaveBeenCalled();
    expect(store.draft.text).toBe("Ask @na please");
  });
});

describe("sending", () => {
  it("sends on Ctrl+Enter or Meta+Enter, following the new message first; a plain Enter keeps its line break", () => {
    const { store, onSubmitted } = show({ text: "hello", phase: "ready" });
    expect(fireEvent.keyDown(editor(), { key: "Enter" })).toBe(true);
    expect(store.send).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(editor(), { key: "Enter", metaKey: true })).toBe(false);
    expect(onSubmitted).toHaveBeenCalledTimes(1);
    expect(store.send).toHaveBeenCalledWith(store.room);
    expect(onSubmitted.mock.invocationCallOrder[0]).toBeLessThan(store.send.mock.invocationCallOrder[0]!);
  });

  it("does nothing on Ctrl+Enter while an input method is composing or the text is blank", () => {
    const { store } = show({ text: "   ", phase: "ready" });
    expect(fireEvent.keyDown(editor(), { key: "Enter", ctrlKey: true })).toBe(false);
    store.change(store.room, { text: "hello", phase: "ready" });
    fireEvent.keyDown(editor(), { key: "Enter", ctrlKey: true, isComposing: true });
    expect(store.send).not.toHaveBeenCalled();
  });

  it.each([
    ["8,500 characters", "a".repeat(8_500), "Ctrl+Enter to send", false],
    ["8,501 code points", "😀".repeat(8_501), "8,501 / 10,000", false],
    ["10,000 code points", "😀".repeat(10_000), "10,000 / 10,000", false],
    ["10,001 code points", "😀".repeat(10_001), "Keep the message to 10,000 characters or fewer.", true],
    ["10,000 code points and a line break", `${"😀".repeat(10_000)}\n`, "Keep the message to 10,000 characters or fewer.", true],
  ])("counts %s", (_, text, shownHint, over) => {
    const { store } = show({ text, phase: "ready" });
    expect(hint()).toBe(shownHint);
    expect(sendButton().disabled).toBe(over);
    fireEvent.keyDown(editor(), { key: "Enter", ctrlKey: true });
    expect(store.send).toHaveBeenCalledTimes(over ? 0 : 1);
    expect(document.querySelector(".topic-composer-box")?.getAttribute("data-invalid")).toBe(over ? "true" : null);
    expect(editor().getAttribute("aria-invalid")).toBe(over ? "true" : null);
  });

  it("takes the focus when a reply is chosen, not when it opens with one", () => {
    const row = messageRow(4);
    const { store } = show({ text: "", phase: "ready", reply: row.id }, topicRoom(1), [row]);
    expect(document.activeElement).not.toBe(editor());
    act(() => store.change(store.room, { text: "", phase: "ready" }));
    act(() => store.change(store.room, { text: "", phase: "ready", reply: row.id }));
    expect(document.activeElement).toBe(editor());
  });

  it("shows the reply it answers from the loaded row, else from the preview, and cancels it", () => {
    const row = messageRow(4, { actorName: "Bea", text: "x".repeat(100) });
    const { store } = show({ text: "", phase: "ready", reply: row.id }, topicRoom(1), [row]);
    const chip = document.querySelector(".topic-context-chip")!;
    expect(chip.textContent).toBe(`Replying to Bea · ${"x".repeat(80)}`);
    fireEvent.click(screen.getByRole("button", { name: "Cancel reply" }));
    expect(store.editDraft).toHaveBeenCalledWith(store.room, { reply: undefined });
    expect(document.querySelector(".topic-context-chip")).toBeNull();

    cleanup();
    show({ text: "", phase: "ready", reply: idOf("msg", 99), replyPreview: { actor: "Cy" } });
    expect(document.querySelector(".topic-context-chip")?.textContent).toBe("Replying to Cy");
  });
});

describe("phases as the person sees them", () => {
  let clipboard: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    clipboard = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText: clipboard }, configurable: true });
  });

  it("keeps an uncertain draft read-only, offers the check and copies it", async () => {
    const { store } = show({ text: "line one\nline two", phase: "uncertain" });
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("Send not confirmed. Check the conversation first. Draft kept.");
    const kept = screen.getByRole("blockquote", { name: "Message" });
    expect(kept.textContent).toBe("line one\nline two");
    const check = screen.getByRole<HTMLButtonElement>("button", { name: "Check for message" });
    expect(check.className).toContain("topic-btn-primary");
    fireEvent.click(check);
    expect(store.checkDraft).toHaveBeenCalledWith(store.room);
    expect(screen.queryByRole("button", { name: "Send again…" })).toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy draft" }));
    });
    expect(clipboard).toHaveBeenCalledWith("line one\nline two");
    expect(screen.getByText("Copied.")).toBeTruthy();

    clipboard.mockRejectedValueOnce(new Error("denied"));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy draft" }));
    });
    expect(screen.getByText("Could not copy automatically. Select the text and copy it.")).toBeTruthy();
  });

  it("says that a message sent before the topic was joined again may be there, and offers only the check", () => {
    show({ text: "line one", phase: "uncertain", error: "rejoinedMaybeSent" });
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe(
      "You joined this conversation again. This message may have been sent before. Look at the conversation before you send it again.",
    );
    expect(screen.getByRole("button", { name: "Check for message" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Send again…" })).toBeNull();
  });

  it("disables the check while checking", () => {
    show({ text: "hi", phase: "checking" });
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Check for message" }).disabled).toBe(true);
    expect(screen.getByRole("status").textContent).toBe("Checking for message…");
  });

  it("after a check offers to clear the delivered draft or to send again, behind the duplicate warning", () => {
    const { store, onSubmitted, view } = show({ text: "hi", phase: "checked" });
    expect(screen.getByRole("status").textContent).toBe("History updated. Compare the conversation with your draft.");
    fireEvent.click(screen.getByRole("button", { name: "Clear delivered draft" }));
    expect(store.discardDraft).toHaveBeenCalledWith(store.room);
    const resend = screen.getByRole("button", { name: "Send again…" });
    fireEvent.click(resend);
    expect(store.confirmResend).toHaveBeenCalledWith(store.room, true);
    expect(document.activeElement).toBe(resend);

    act(() => store.change(store.room, { text: "hi", phase: "confirm" }));
    const dialog = screen.getByRole("dialog", { name: "Send again…" });
    expect(dialog.getAttribute("aria-describedby")).toBe(within(dialog).getByText("Sending again may deliver a duplicate.").id);
    expect(screen.queryByRole("button", { name: "Check for message" })).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Send anyway" }));
    expect(onSubmitted).toHaveBeenCalledTimes(1);
    expect(store.send).toHaveBeenCalledWith(store.room, true);
    expect(onSubmitted.mock.invocationCallOrder[0]).toBeLessThan(store.send.mock.invocationCallOrder[0]!);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel resend" }));
    expect(store.confirmResend).toHaveBeenLastCalledWith(store.room, false);
    view.unmount();
  });

  it("offers the posting check and discard for a blocked draft", () => {
    const { store } = show({ text: "hi", phase: "blocked", error: "sendingBlocked" });
    expect(screen.getByRole("status").textContent).toBe("Message not sent. Sending isn’t allowed here. Draft kept.");
    fireEvent.click(screen.getByRole("button", { name: "Check posting access" }));
    expect(store.checkDraft).toHaveBeenCalledWith(store.room);
    fireEvent.click(screen.getByRole("button", { name: "Discard draft" }));
    expect(store.discardDraft).toHaveBeenCalledWith(store.room);
  });

  it.each([
    ["replyInvalid", "Reply target is unavailable. Cancel the reply to send without it."],
    // The editor stays editable: the line must not say the topic is read-only.
    ["postingCheckFailed", "Could not verify posting access, so the message was not sent. Draft kept. Check your connection and try again."],
  ] as const)("shows the draft's refusal %s while it is editable", (error, text) => {
    show({ text: "hi", phase: "ready", error });
    expect(editor().disabled).toBe(false);
    expect(screen.getByRole("status").textContent).toBe(text);
  });

  it("checks posting access of a read-only topic: busy, then still read-only, failed, or writable", async () => {
    const { store } = show(emptyDraft, topicRoom(1, { canSend: false }));
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("Read-only topic. Only participants can post while a topic is open.");
    const button = () => screen.getByRole<HTMLButtonElement>("button", { name: /posting access/ });
    expect(button().className).toContain("topic-btn-secondary");

    fireEvent.click(button());
    expect(button().textContent).toBe("Checking posting access…");
    expect(button().disabled).toBe(true);
    await store.postingAnswer(true);
    expect(screen.getByRole("status").textContent).toBe("Checked just now: this topic is still read-only.");

    fireEvent.click(button());
    await store.postingAnswer(false);
    expect(screen.getByRole("status").textContent).toBe(
      "Could not verify posting access. This topic stays read-only. Check your connection and try again.",
    );

    fireEvent.click(button());
    await store.postingAnswer(true, { ...store.room, canSend: true });
    expect(editor()).toBeTruthy();
    expect(screen.queryByRole("button", { name: /posting access/ })).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();
  });
});
