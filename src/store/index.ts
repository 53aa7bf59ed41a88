export * from "./desktopStore";
export * from "./viewState";
export type { SessionScope, Token } from "./tokens";
export type { DenialStorage } from "./denialStorage";
export {
  useCanTakeKeptText,
  useDesktopSelector,
  useDesktopView,
  useDraft,
  useDraftPhase,
  useGoneRooms,
  useUnsentDrafts,
  type ViewSource,
} from "./useDesktopView";
export { canTakeKeptText, goneRooms, keptTextsOf, unsentDrafts, type UnsentDraft } from "./keptDrafts";
export type {
  DesktopRequest,
  HelpTarget,
  ManualProvider,
  ModelUpdate,
  PageRequest,
  SaveSettingsRequest,
  HideAgentRequest,
  RemoveAgentRequest,
} from "../desktop/requests";
