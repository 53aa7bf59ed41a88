// @vitest-environment jsdom
// Typing renders the composer and nothing else: with a topic or a direct
// conversation of 50 messages open in the whole application, an edit of the
// draft renders neither the timeline (the view that holds it, nor its rows)
// nor the lists beside it, nor the top bar.
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { createElement, memo, type ComponentType, type MemoExoticComponent } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderInKit } from "../../components/testKit";
import { dmRoom, message } from "../../components/conversation/testSupport";
import type { Room, TimelineMessage } from "../../model";
import type { ViewState } from "../../store";
import { idOf, messageRow, topicRoom } from "../topics/testRecords";
import { AppRoot } from "./AppRoot";
import { scriptedDesktop } from "./testDesktop";

const renders = new Map<string, number>();

type Memo = MemoExoticComponent<ComponentType<object>> & {
  readonly type: ComponentType<object>;
  readonly compare: ((before: object, after: object) => boolean) | null;
};
const isMemo = (component: unknown): component is Memo =>
  typeof component === "object" && component !== null && (component as { $$typeof?: symbol }).$$typeof === Symbol.for("react.memo");

/** `component`, counting its renders under `name`; a memo stays a memo with the same comparison. */
function counted<T>(name: string, component: T): T {
  if (isMemo(component)) return memo(counted(name, component.type), component.compare ?? undefined) as T;
  const inner = component as ComponentType<object>;
  const counting = (props: object) => {
    renders.set(name, (renders.get(name) ?? 0) + 1);
    return createElement(inner, props);
  };
  return counting as T;
}

vi.mock("./TopNavigation", async (original) => {
  const module = await original<typeof import("./TopNavigation")>();
  return { ...module, TopNavigation: counted("top bar", module.TopNavigation) };
});
vi.mock("../topics/TopicRail", async (original) => {
  const module = await original<typeof import("../topics/TopicRail")>();
  return { ...module, TopicRail: counted("topic list", module.TopicRail) };
});
vi.mock("../topics/TopicDocument", async (original) => {
  const module = await original<typeof import("../topics/TopicDocument")>();
  return { ...module, TopicDocument: counted("topic timeline", module.TopicDocument) };
});
vi.mock("../topics/TopicEntry", async (original) => {
  const module = await original<typeof import("../topics/TopicEntry")>();
  return { ...module, TopicEntry: counted("topic rows", module.TopicEntry) };
});
vi.mock("../../components/DirectRoomList", async (original) => {
  const module = await original<typeof import("../../components/DirectRoomList")>();
  return { ...module, DirectRoomList: counted("conversation list", module.DirectRoomList) };
});
vi.mock("../../components/conversation/ConversationView", async (original) => {
  const module = await original<typeof import("../../components/conversation/ConversationView")>();
  return { ...module, ConversationView: counted("conversation timeline", module.ConversationView) };
});
vi.mock("../../components/conversation/MessageRow", async (original) => {
  const module = await original<typeof import("../../components/conversation/MessageRow")>();
  return { ...module, MessageRow: counted("conversation rows", module.MessageRow) };
});

const revision = "a".repeat(64);
const account = { id: idOf("usr", 1), name: "Ann" };

beforeEach(() => {
  window.history.replaceState(null, "", "/?orvek_document=7");
});

afterEach(() => {
  cleanup();
  renders.clear();
});

/** Lets the page's lazy parts load and the state changes settle. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

/** The application, signed in, showing `patch`; every read waits, so the view shows only what the test sets. */
async function show(patch: Partial<ViewState>) {
  const desktop = scriptedDesktop({ session: { ok: { revision, signing_out: false, version: "1.2.3" } }, shell_ready: { ok: null } }, { hold: true });
  renderInKit(<AppRoot desktop={desktop.store} />);
  await settle();
  act(() => desktop.store.set({ account, loaded: { topics: true, dms: true }, ...patch }));
  await settle();
  return desktop.store;
}

const fifty = (row: (sequence: number) => TimelineMessage) => Array.from({ length: 50 }, (_, index) => row(index + 1));

describe("typing renders the composer alone", () => {
  it.each([
    {
      page: "topics" as const,
      room: topicRoom(1),
      rows: fifty((sequence) => messageRow(sequence, { text: `**Step ${sequence}**: scale the matrix first` })),
      watched: ["topic timeline", "topic rows", "topic list", "top bar"],
    },
    {
      page: "dms" as const,
      room: dmRoom(1),
      rows: fifty((sequence) => message(sequence, { text: `*Note ${sequence}*: the queue shrinks again` })),
      watched: ["conversation timeline", "conversation rows", "conversation list", "top bar"],
    },
  ])("in $page, an edit of the draft renders none of $watched", async ({ page, room, rows, watched }) => {
    const others: Room[] = [1, 2, 3].map((n) => (page === "topics" ? topicRoom(n + 10) : dmRoom(n + 10)));
    await show({
      page,
      [page]: [room, ...others],
      selected: page === "topics" ? { topic: room.id } : { dm: room.id },
      histories: { [room.id]: { rows, revision: 1 } },
    });
    const editor = await screen.findByRole<HTMLTextAreaElement>("textbox", { name: "Message" }, { timeout: 10_000 });
    await settle();
    for (const name of watched) expect(renders.get(name) ?? 0, `${name} shown`).toBeGreaterThan(0);
    renders.clear();

    for (const text of ["a", "ab", "abc"]) fireEvent.change(editor, { target: { value: text } });

    expect(editor.value).toBe("abc");
    expect(Object.fromEntries(watched.map((name) => [name, renders.get(name) ?? 0]))).toEqual(Object.fromEntries(watched.map((name) => [name, 0])));
  });
});
