// Lists as long as the program reads them (twenty pages of a hundred), for
// the benchmark of the heaviest pages and the journey through long lists.
import { prose } from "../heavy-texts.mjs";

const PAGE = 100;
export const TOPIC_LIST = "/v1/topics?limit=100&participating=true";
export const DM_LIST = "/v1/dm?limit=100";

const hex = (n) => n.toString(16).padStart(32, "0");

/** The routes of a list read in pages of a hundred, as the service pages it. */
export function pagedRoutes(target, items) {
  const pages = [];
  for (let start = 0; start < items.length; start += PAGE) {
    const number = start / PAGE + 1;
    const more = start + PAGE < items.length;
    pages.push({
      method: "GET",
      target: number === 1 ? target : `${target}&cursor=p${number}`,
      answer: { json: { items: items.slice(start, start + PAGE), has_more: more, ...(more ? { next_cursor: `p${number + 1}` } : {}) } },
    });
  }
  return pages;
}

/** `count` topics like `model`, the newest first, some unread; topic n is titled "Topic n: …". */
export function manyTopics(model, count) {
  return Array.from({ length: count }, (_, n) => ({
    ...model,
    id: `topic_${hex(0x70000 + n)}`,
    conversation_id: `conv_${hex(0x80000 + n)}`,
    title: `Topic ${n + 1}: ${prose(n, 4)}`,
    description: `${prose(n + 1, 20)}\n\n${prose(n + 2, 12)}`,
    unread_count: n % 7 === 0 ? n % 5 : 0,
    last_message_at: new Date(Date.UTC(2025, 4, 1) - n * 3_600_000).toISOString(),
  }));
}

/**
 * `count` direct conversations: with people like `person`, every tenth
 * with the agent of `agentRoom`, some unread, and every twenty-fifth with a
 * name long enough to take two lines; conversation n is with "Person n …".
 */
export function manyConversations(person, agentRoom, count) {
  return Array.from({ length: count }, (_, n) => {
    const name = n % 25 === 0 ? `Person ${n + 1} ${prose(n, 8)}` : `Person ${n + 1} ${prose(n, 1)}`;
    const item = {
      ...person,
      id: `conv_${hex(0x90000 + n)}`,
      other_user_id: `usr_${hex(0xa0000 + n)}`,
      other_display_name: name,
      unread_count: n % 9 === 0 ? (n % 4) + 1 : 0,
      last_message_at: new Date(Date.UTC(2025, 4, 1) - n * 3_600_000).toISOString(),
    };
    return n % 10 === 0 ? { ...agentRoom, ...item, other_user_id: agentRoom.other_user_id } : item;
  });
}
