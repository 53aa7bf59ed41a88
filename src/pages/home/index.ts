export { HomeOverview } from "./HomeOverview";
export { ModelSetupBanner, type ModelSetupBannerProps } from "./ModelSetupBanner";
export { ModelSummaryCell, type ModelSummaryCellProps } from "./ModelSummaryCell";
export { RoomGlyph } from "./RoomGlyph";
export { formatActivityTime, presenceRank, stripMarkdown, topicStateKey, topicTypeKey } from "./overviewRules";
