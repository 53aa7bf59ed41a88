// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { translator } from "../../i18n";
import type { Room } from "../../model";
import type { Draft } from "../../store";
import { renderInKit } from "../testKit";
import { ConversationComposer } from "./ConversationComposer";
import { agentRoom, dmRoom, fakeStore, message, type FakeStore } from "./testSupport";

const t = translator("en");

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function compose(draft: Draft, room: Room = agentRoom(1), store: FakeStore = fakeStore()) {
  const view = renderInKit(<ConversationComposer room={room} desktop={store} t={t} draft={draft} timeline={[message(5)]} />);
  const redraw = (next: Draft, nextRoom: Room = room) =>
    view.rerender(<ConversationComposer room={nextRoom} desktop={store} t={t} draft={next} timeline={[message(5)]} />);
  return { store, room, redraw };
}

const editor = () => screen.queryByRole("textbox", { name: "Message" }) as HTMLTextAreaElement | null;
const button = (name: string) => screen.queryByRole("button", { name }) as HTMLButtonElement | null;
const statusTexts = () => screen.queryAllByRole("status").map((line) => line.textContent);

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

describe("writing and sending", () => {
  it("sends a sendable draft by the button, by Ctrl+Enter and by Meta+Enter", () => {
    const { store, room } = compose({ text: "hello", phase: "ready" });
    expect(button("Send")?.disabled).toBe(false);
    expect(screen.getByText("Ctrl+Enter to send")).toBeTruthy();
    fireEvent.click(button("Send") as HTMLElement);
    fireEvent.keyDown(editor() as HTMLElement, { key: "Enter", ctrlKey: true });
    fireEvent.keyDown(editor() as HTMLElement, { key: "Enter", metaKey: true });
    expect(store.send).toHaveBeenCalledTimes(3);
    expect(store.send).toHaveBeenCalledWith(room);
  });

  it.each([
    { name: "a plain Enter inserts a line break", text: "hello", init: {}, sends: 0, consumed: false },
    { name: "Ctrl+Enter during an input-method composition does nothing", text: "hello", init: { ctrlKey: true, isComposing: true }, sends: 0, consumed: false },
    { name: "Ctrl+Enter with a blank draft sends nothing and inserts no line break", text: " \n ", init: { ctrlKey: true }, sends: 0, consumed: true },
    { name: "Shift+Enter is a line break", text: "hello", init: { shiftKey: true }, sends: 0, consumed: false },
  ])("$name", ({ text, init, sends, consumed }) => {
    const { store } = compose({ text, phase: "ready" });
    const delivered = fireEvent.keyDown(editor() as HTMLElement, { key: "Enter", ...init });
    expect(store.send).toHaveBeenCalledTimes(sends);
    expect(delivered).toBe(!consumed);
  });

  it("hands every change to the draft", () => {
    const { store, room } = compose({ text: "", phase: "ready" });
    fireEvent.change(editor() as HTMLElement, { target: { value: "typed" } });
    expect(store.editDraft).toHaveBeenCalledWith(room, { text: "typed" });
    expect(button("Send")?.disabled).toBe(true);
    expect(screen.queryByText("Ctrl+Enter to send")).toBeNull();
  });

  it("accepts 10,000 code points and refuses one more", () => {
    // Each emoji is two UTF-16 code units, so only code points decide.
    const atLimit = "😀".repeat(10_000);
    const { store, redraw } = compose({ text: atLimit, phase: "ready" });
    expect(button("Send")?.disabled).toBe(false);
    expect(editor()?.getAttribute("aria-invalid")).not.toBe("true");
    // A line break after the limit counts too: the error and the button agree.
    for (const over of [`${atLimit}a`, `${atLimit}\n`]) {
      redraw({ text: over, phase: "ready" });
      expect(button("Send")?.disabled).toBe(true);
      expect(editor()?.getAttribute("aria-invalid")).toBe("true");
      expect(screen.getByText("Keep the message to 10,000 characters or fewer.")).toBeTruthy();
      fireEvent.keyDown(editor() as HTMLElement, { key: "Enter", ctrlKey: true });
    }
    expect(store.send).not.toHaveBeenCalled();
  });

  it("locks the editor while sending", () => {
    compose({ text: "hello", phase: "sending" });
    expect(editor()?.disabled).toBe(true);
    expect(button("Send")?.getAttribute("aria-busy")).toBe("true");
    expect(statusTexts()).toEqual(["Sending…"]);
  });

  it("shows the reply it answers, lets it be cancelled, and brings the person to the editor", () => {
    const { store, room, redraw } = compose({ text: "", phase: "ready" });
    expect(screen.queryByText(/Replying to/)).toBeNull();
    redraw({ text: "", phase: "ready", reply: message(5).id, replyPreview: { actor: "Someone else" } });
    expect(screen.getByText("Replying to Ann")).toBeTruthy(); // the loaded row names the author
    expect(document.activeElement).toBe(editor());
    redraw({ text: "", phase: "ready", reply: message(99).id, replyPreview: { actor: "Older author" } });
    expect(screen.getByText("Replying to Older author")).toBeTruthy();
    fireEvent.click(button("Cancel reply") as HTMLElement);
    expect(store.editDraft).toHaveBeenCalledWith(room, { reply: undefined });
  });

  it("shows the last refusal of a ready draft", () => {
    compose({ text: "hello", phase: "ready", error: "replyInvalid" });
    expect(statusTexts()).toEqual(["Reply target is unavailable. Cancel the reply to send without it."]);
  });
});

describe("when the outcome of a send is not known", () => {
  const kept = "first line\nsecond line";

  it("keeps the draft read-only, checks for the message and copies the draft", async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    const { store, room } = compose({ text: kept, phase: "uncertain" });
    expect(editor()).toBeNull();
    const quote = screen.getByLabelText("Message");
    expect(quote.tagName).toBe("BLOCKQUOTE");
    expect(quote.textContent).toBe(kept);
    expect(statusTexts()).toEqual(["Send not confirmed. Check the conversation first. Draft kept."]);
    expect(button("Send again…")).toBeNull();
    expect(button("Clear delivered draft")).toBeNull();
    fireEvent.click(button("Check for message") as HTMLElement);
    expect(store.checkDraft).toHaveBeenCalledWith(room);
    fireEvent.click(button("Copy draft") as HTMLElement);
    await flush();
    expect(writeText).toHaveBeenCalledWith(kept);
    expect(statusTexts()).toContain("Copied.");
  });

  it("says that a message sent before the conversation was joined again may be there, and offers only the check", () => {
    compose({ text: kept, phase: "uncertain", error: "rejoinedMaybeSent" });
    expect(editor()).toBeNull();
    expect(statusTexts()).toEqual([
      "You joined this conversation again. This message may have been sent before. Look at the conversation before you send it again.",
    ]);
    expect(button("Check for message")).not.toBeNull();
    expect(button("Send")).toBeNull();
    expect(button("Send again…")).toBeNull();
  });

  it("says so when the draft cannot be copied, and keeps it on screen", async () => {
    vi.stubGlobal("navigator", { clipboard: { writeText: async () => Promise.reject(new Error("denied")) } });
    compose({ text: kept, phase: "checkFailed" });
    expect(statusTexts()).toEqual(["Couldn’t check history. Draft kept."]);
    fireEvent.click(button("Copy draft") as HTMLElement);
    await flush();
    expect(statusTexts()).toContain("Could not copy automatically. Select the text and copy it.");
    expect(screen.getByLabelText("Message").textContent).toBe(kept);
  });

  it("shows the check running", () => {
    compose({ text: kept, phase: "checking" });
    expect(button("Check for message")?.getAttribute("aria-busy")).toBe("true");
    expect(statusTexts()).toEqual(["Checking for message…"]);
  });

  it("after the check, clears the delivered draft or asks before sending again", () => {
    const { store, room } = compose({ text: kept, phase: "checked" });
    expect(statusTexts()).toEqual(["History updated. Compare the conversation with your draft."]);
    fireEvent.click(button("Clear delivered draft") as HTMLElement);
    expect(store.discardDraft).toHaveBeenCalledWith(room);
    const resend = button("Send again…") as HTMLButtonElement;
    fireEvent.click(resend);
    expect(document.activeElement).toBe(resend);
    expect(store.confirmResend).toHaveBeenCalledWith(room, true);
  });

  it("warns of a duplicate before a resend", async () => {
    const { store, room, redraw } = compose({ text: kept, phase: "confirm" });
    const dialog = screen.getByRole("dialog", { name: "Send again…" });
    const warning = within(dialog).getByText("Sending again may deliver a duplicate.");
    expect(dialog.getAttribute("aria-describedby")).toBe(warning.id);
    fireEvent.click(within(dialog).getByRole("button", { name: "Send anyway" }));
    expect(store.send).toHaveBeenCalledWith(room, true);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel resend" }));
    expect(store.confirmResend).toHaveBeenLastCalledWith(room, false);
    store.confirmResend.mockClear();
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(store.confirmResend).toHaveBeenCalledWith(room, false);
    redraw({ text: kept, phase: "confirm" }, agentRoom(1, { canSend: false }));
    expect((screen.getByRole("button", { name: "Send anyway" }) as HTMLButtonElement).disabled).toBe(true);
    redraw({ text: kept, phase: "checked" });
    await flush();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("offers the access check and the discard when sending is blocked", () => {
    const { store, room } = compose({ text: kept, phase: "blocked", error: "sendingBlocked" });
    expect(statusTexts()).toEqual(["Message not sent. Sending isn’t allowed here. Draft kept."]);
    fireEvent.click(button("Check posting access") as HTMLElement);
    expect(store.checkDraft).toHaveBeenCalledWith(room);
    fireEvent.click(button("Discard draft") as HTMLElement);
    expect(store.discardDraft).toHaveBeenCalledWith(room);
    expect(button("Check for message")).toBeNull();
  });
});

describe("rooms that take no messages", () => {
  it("shows a read-only conversation's kept draft with a way to copy it", () => {
    compose({ text: "old text", phase: "ready" }, dmRoom(1, { canSend: false }));
    expect(editor()).toBeNull();
    expect(statusTexts()).toEqual(["This conversation is read-only."]);
    expect(screen.getByLabelText("Message").textContent).toBe("old text");
    expect(button("Copy draft")).not.toBeNull();
    expect(button("Check for message")).toBeNull();
  });

  it("explains the notices room without an editor or a read-only line", () => {
    compose({ text: "", phase: "ready" }, dmRoom(1, { system: true, canSend: false, user: undefined }));
    expect(editor()).toBeNull();
    expect(statusTexts()).toEqual([]);
    expect(screen.getByText("Official ORVEK messages appear here. Replies aren’t accepted.")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
  });
});
