// Small views and helpers that every page shares.

export { BrandSymbol } from "./BrandSymbol";
export { DraftOf, type DraftOfProps } from "./DraftOf";
export { EmptyPane, type EmptyPaneProps } from "./EmptyPane";
export { Identity, type IdentityProps } from "./Identity";
export { KeptDraft, keptDraftHelp, type KeptDraftProps } from "./KeptDraft";
export { KeptDraftRooms, type KeptDraftRoomsProps } from "./KeptDraftRooms";
export { GoneRoomDrafts, KeptTexts, type GoneRoomDraftsProps, type KeptTextsProps, type KeptTextsStore } from "./KeptTexts";
export { LabeledButton, type LabeledButtonProps } from "./LabeledButton";
export { Notice } from "./Notice";
export { RowControl, type RowControlProps } from "./RowControl";
export { ToolButton, type ToolButtonProps } from "./ToolButton";
export { UnreadBadge, type UnreadBadgeProps } from "./UnreadBadge";
export { VisibilitySymbol, type VisibilitySymbolProps } from "./VisibilitySymbol";
export { copyText } from "./copyText";
export { countLabel } from "./countLabel";
export { roomTitle } from "./roomTitle";
