import type { Translate } from "../i18n";
import type { RoomKind } from "../model";
import { keptTextsOf, useDraft, type DesktopStore, type KeptText, type ViewSource, type ViewState } from "../store";
import { KeptDraft, keptDraftHelp } from "./KeptDraft";

export type KeptTextsStore = Pick<DesktopStore, "useKeptText" | "discardKeptText">;

export interface KeptTextsProps {
  /** The drafts kept beside the room's own draft. */
  texts: readonly KeptText[];
  /** The room's composer can take one of them now. */
  canUse: boolean;
  desktop: KeptTextsStore;
  t: Translate;
  className?: string;
}

/**
 * Drafts kept from before that came back to a room already holding words:
 * they stand above its composer, each with Copy, Use and Discard, so that
 * neither text is lost and neither is sent without the person choosing it.
 */
export function KeptTexts({ texts, canUse, desktop, t, className }: KeptTextsProps) {
  if (texts.length === 0) return null;
  return (
    <div className={className === undefined ? "kept-texts" : `kept-texts ${className}`}>
      {texts.map(({ key, draft }) => (
        <KeptDraft
          key={key}
          text={draft.text}
          help={keptDraftHelp(draft, true)}
          t={t}
          onUse={canUse ? () => desktop.useKeptText(key) : undefined}
          onDiscard={() => desktop.discardKeptText(key)}
          compact
        />
      ))}
    </div>
  );
}

export interface GoneRoomDraftsProps {
  kind: RoomKind;
  id: string;
  view: Pick<ViewState, "keptTexts">;
  /** The room's own draft is followed through the store. */
  desktop: ViewSource & Pick<DesktopStore, "discardDraft" | "discardKeptText">;
  t: Translate;
}

/** Every draft kept for a room that is no longer available, on the pane that says so: its own, then those beside it. */
export function GoneRoomDrafts({ kind, id, view, desktop, t }: GoneRoomDraftsProps) {
  const own = useDraft(desktop, id);
  return (
    <>
      {own.text !== "" && (
        <KeptDraft text={own.text} help={keptDraftHelp(own, false)} t={t} onDiscard={() => desktop.discardDraft({ kind, id })} />
      )}
      {keptTextsOf(view.keptTexts, id).map(({ key, draft }) => (
        <KeptDraft key={key} text={draft.text} help={keptDraftHelp(draft, false)} t={t} onDiscard={() => desktop.discardKeptText(key)} />
      ))}
    </>
  );
}
