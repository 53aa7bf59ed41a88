// The conversation engine: history, mentions, reply preparations, drafts,
// sending, read marks and opening an agent's conversation. The store's
// methods of the same names call these.

export { loadHistory, checkTopicPosting, findMentions, refreshPreparations, markRead } from "./conversationReads";
export { setDraft, editDraft, discardDraft, checkDraft, confirmResend, send } from "./conversationSend";
export { sendError } from "./conversationDraft";
export { openAgentDM } from "./conversationAgent";
