import { expect, it } from "vitest";
import type { TimelineMessage } from "../model";
import { AGENT_DM, historyAnswer, signedIn } from "./conversationFixture";

// The test workers run with --expose-gc (vite.config.ts); without it the
// test fails rather than passing unseen. A store that keeps the messages
// that left (tried once with one whose histories held the page they
// replaced) fails it with every message still there.
const collectGarbage = (globalThis as { gc?: () => void }).gc;

it("a message that leaves the 50 rows is released: the store keeps nothing of it", async () => {
  expect(collectGarbage, "garbage collection for tests (node --expose-gc)").toBeTypeOf("function");
  const { store, desktop } = signedIn();
  const released: WeakRef<TimelineMessage>[] = [];
  for (let last = 50; last <= 250; last += 1) {
    const sequences = Array.from({ length: 50 }, (_, index) => last - 49 + index);
    desktop.answer("history", historyAnswer(AGENT_DM, sequences));
    await store.loadHistory(AGENT_DM, "background");
    const first = store.get().histories[AGENT_DM.id]?.rows[0];
    if (first !== undefined && last <= 150) released.push(new WeakRef(first));
  }
  expect(store.get().histories[AGENT_DM.id]?.rows[0]?.sequence).toBe(201);
  // A reference taken in this turn stays until the turn ends.
  await new Promise((resolve) => setTimeout(resolve, 0));
  collectGarbage!();
  expect(released.filter((reference) => reference.deref() !== undefined)).toEqual([]);
});
