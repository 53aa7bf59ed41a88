import { ArrowRightStartOnRectangleIcon, TrashIcon, XMarkIcon } from "@heroicons/react/24/outline";
import { useId, useState } from "react";
import { ToolButton, roomTitle } from "../../components";
import { format, type Translate } from "../../i18n";
import { useUnsentDrafts, type DesktopStore, type ViewSource } from "../../store";
import { Dialog, DialogHeader, HStack, Icon, Text, VStack } from "../../ui";

export interface SignOutButtonProps {
  /** The unsent drafts are followed through the store. */
  desktop: ViewSource & Pick<DesktopStore, "logout" | "select">;
  t: Translate;
}

/**
 * Sign-out. A session that holds unsent words asks first: it says how many
 * drafts would be discarded and where they are, so the person can go back
 * to any of them, or cancel and keep them all.
 */
export function SignOutButton({ desktop, t }: SignOutButtonProps) {
  const [asking, setAsking] = useState(false);
  const questionId = useId();
  const unsent = useUnsentDrafts(desktop);
  if (asking && unsent.length === 0) setAsking(false);

  const signOut = () => {
    if (unsent.length === 0) void desktop.logout();
    else setAsking(true);
  };
  const discardAndSignOut = () => {
    setAsking(false);
    void desktop.logout(true);
  };
  const count = unsent.length;

  return (
    <>
      <button type="button" className="topic-btn topic-btn-secondary" onClick={signOut}>
        <Icon source={ArrowRightStartOnRectangleIcon} />
        {t("logout")}
      </button>
      <Dialog isOpen={asking && count > 0} onOpenChange={(open) => setAsking(open)} purpose="form" width={560} aria-describedby={questionId}>
        <DialogHeader title={t("signOutQuestion")} />
        <VStack gap={3} padding={4}>
          <Text as="p" id={questionId}>
            {format(t, count === 1 ? "unsentDraftDiscarded" : "unsentDraftsDiscarded", { count })}
          </Text>
          <Text as="p" size="sm" color="secondary">
            {t("unsentDraftsHelp")}
          </Text>
          <ul className="unsent-list">
            {unsent.map(({ roomId, room, text }, index) => (
              <li key={`${roomId} ${index}`}>
                <button
                  type="button"
                  className="unsent-room"
                  disabled={room === undefined}
                  onClick={() => {
                    if (room === undefined) return;
                    setAsking(false);
                    desktop.select(room.kind, roomId);
                  }}
                >
                  <span className="unsent-room-name">{room ? roomTitle(room, t) : t("keptDraft")}</span>
                  <span className="unsent-room-text">{text}</span>
                </button>
              </li>
            ))}
          </ul>
          <HStack gap={1} justify="end" wrap>
            <ToolButton labeled label={t("cancel")} icon={XMarkIcon} onClick={() => setAsking(false)} />
            <ToolButton labeled destructive label={t("discardAndSignOut")} icon={TrashIcon} onClick={discardAndSignOut} />
          </HStack>
        </VStack>
      </Dialog>
    </>
  );
}
