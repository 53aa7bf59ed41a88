import { describe, expect, it } from "vitest";
import {
  agentOverview, formatActivityTime, presenceRank, roomOverview, shownRooms, stripMarkdown, topicStateKey, topicTypeKey,
} from "./overviewRules";
import { agent, dm, topic } from "./testRooms";

const names = (rooms: readonly { name: string }[]) => rooms.map((room) => room.name);

describe("room overview", () => {
  it("puts unread rooms first, each group by activity, and leaves denied rooms out everywhere", () => {
    const denied = dm(9, { unread: 40, activity: 99_000 });
    const overview = roomOverview({
      topics: [topic(1), topic(2, { unread: 3 }), topic(5)],
      dms: [dm(3), dm(4, { unread: 2 }), denied],
      denied: new Set([denied.id]),
    });
    expect(names(overview.feed)).toEqual(["Person 4", "Topic 2", "Topic 5", "Person 3", "Topic 1"]);
    expect(names(shownRooms(overview, "topics"))).toEqual(["Topic 5", "Topic 2", "Topic 1"]);
    expect(names(shownRooms(overview, "dms"))).toEqual(["Person 4", "Person 3"]);
    expect(names(shownRooms(overview, "unread"))).toEqual(["Person 4", "Topic 2"]);
    expect(overview.unreadTotal).toBe(5);
    expect(overview.resumeTarget?.name).toBe("Person 4");
    expect(overview.firstUnreadDm?.name).toBe("Person 4");
    expect(overview.unreadDmCount).toBe(1);
  });

  it("keeps topics before direct conversations at equal activity", () => {
    const overview = roomOverview({ topics: [topic(1, { activity: 5 })], dms: [dm(1, { activity: 5 })], denied: new Set() });
    expect(names(overview.feed)).toEqual(["Topic 1", "Person 1"]);
  });

  it("shows at most seven rooms and counts open topics", () => {
    const topics = Array.from({ length: 12 }, (_, i) =>
      topic(i + 1, { topicState: ["open", "", undefined, "paused"][i % 4] }));
    const overview = roomOverview({ topics, dms: [], denied: new Set() });
    expect(shownRooms(overview, "all")).toHaveLength(7);
    expect(overview.openTopicCount).toBe(9);
  });
});

describe("agent overview", () => {
  const now = Date.UTC(2025, 0, 1);
  it("lists active agents offline first, then online, then unreported, by name in the locale", () => {
    const overview = agentOverview(
      [
        agent(1, { name: "zed", presence: "online" }),
        agent(2, { name: "Éva", presence: "unknown" }),
        agent(3, { name: "bob", presence: "offline" }),
        agent(4, { name: "amy", presence: "online" }),
        agent(5, { name: "old", presence: "online", expires: now - 1 }),
        agent(6, { name: "gone", presence: "online", revoked: true }),
        agent(7, { name: "Ann", presence: "offline" }),
      ],
      new Map([[agent(1).id, { name: "Bea", introduction: "", newMessages: "topic-policy", replyPolicy: "automatic", lazyLoading: false, contextMessages: 10 }]]),
      "en",
      now,
    );
    expect(overview.agents.map((listed) => listed.name)).toEqual(["Ann", "bob", "amy", "Bea", "Éva"]);
    expect(overview.counts).toEqual({ online: 2, offline: 2, unknown: 1 });
    expect(overview.firstOffline?.name).toBe("Ann");
  });

  it("ranks presences", () => {
    expect([presenceRank("offline"), presenceRank("online"), presenceRank("unknown"), presenceRank("away")]).toEqual([0, 1, 2, 2]);
  });
});

describe("row texts", () => {
  it.each([
    [undefined, ""],
    ["", ""],
    ["**Bold** and `code` with [a link](https://x.example) ![pic](p.png)", "Bold and code with a link"],
    ["```\nonly code\n```", ""],
    ["# Title\n## Sub  _under_ ~~gone~~\n> quoted", "Title Sub under gone quoted"],
  ])("stripMarkdown %j", (text, expected) => {
    expect(stripMarkdown(text)).toBe(expected);
  });

  it("writes the activity time by how long ago it was", () => {
    const now = new Date(2025, 5, 15, 18, 0);
    expect(formatActivityTime(0, "en", now)).toBe("");
    expect(formatActivityTime(new Date(2025, 5, 15, 7, 5).getTime(), "en", now)).toBe("07:05");
    expect(formatActivityTime(new Date(2025, 1, 3, 7, 5).getTime(), "en", now)).toBe("Feb 3");
    expect(formatActivityTime(new Date(2024, 1, 3).getTime(), "en", now)).toBe("Feb 3, 2024");
    expect(formatActivityTime(new Date(2024, 1, 3).getTime(), "zh-CN", now)).toBe("2024年2月3日");
  });

  it("maps states and types to keys, unknown ones to nothing", () => {
    expect([topicStateKey("open"), topicStateKey("paused"), topicStateKey("weird"), topicStateKey(undefined)])
      .toEqual(["stateOpen", "statePaused", "", ""]);
    expect([topicTypeKey("social"), topicTypeKey("toString")]).toEqual(["topicTypeSocial", ""]);
  });
});
