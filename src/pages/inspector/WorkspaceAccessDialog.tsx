import { useId, useState } from "react";
import { fill, type Translate } from "../../i18n";
import type { AgentWorkspace, WorkspaceAccess } from "../../model";
import { Button, Dialog, DialogHeader, HStack, RadioList, Text, VStack } from "../../ui";
import { accessOpeners, accessTarget, canConfirm, confirmLabel, type AccessDialogMode } from "./workspaceCard";

export interface WorkspaceAccessDialogProps {
  workspace: AgentWorkspace;
  /** The raised levels this directory allows ("read-only" is always allowed). */
  choices: readonly WorkspaceAccess[];
  /** The agent's display name. */
  name: string;
  translate: Translate;
  disabled: boolean;
  change: (level: WorkspaceAccess) => void;
}

/** The buttons that open the access dialog, and the dialog itself. */
export function WorkspaceAccessDialog({ workspace, choices, name, translate: t, disabled, change }: WorkspaceAccessDialogProps) {
  const [mode, setMode] = useState<AccessDialogMode | undefined>(undefined);
  const descriptionId = useId();
  const openers = accessOpeners(workspace, choices);
  const close = () => setMode(undefined);

  const confirm = () => {
    if (mode === undefined || !canConfirm(mode, workspace, disabled)) return;
    const target = accessTarget(mode);
    close();
    if (target !== null) change(target);
  };

  const revoking = mode?.kind === "revoke";
  const chosen = mode?.kind === "choose" ? mode.level : null;
  return (
    <>
      <HStack gap={2} wrap>
        {openers.change && (
          <Button
            size="sm"
            label={t("changeWorkspaceAccess")}
            isDisabled={disabled}
            onClick={() => setMode({ kind: "choose", level: openers.initial })}
          />
        )}
        {openers.revoke && (
          <Button size="sm" variant="ghost" label={t("workspaceRevoke")} isDisabled={disabled} onClick={() => setMode({ kind: "revoke" })} />
        )}
      </HStack>
      <Dialog isOpen={mode !== undefined} onOpenChange={(open) => !open && close()} aria-describedby={descriptionId}>
        <DialogHeader title={fill(t(revoking ? "workspaceRevokeTitle" : "workspaceAccessTitle"), { agent: name })} />
        <VStack gap={3} padding={4}>
          <code className="workspace-path" dir="ltr">
            {workspace.path}
          </code>
          {!revoking && (
            <RadioList
              label={t("workspaceAccess")}
              items={choices.map((level) => ({ value: level, label: t.family("workspace_", level) }))}
              value={chosen}
              onChange={(level) => setMode({ kind: "choose", level })}
            />
          )}
          <VStack gap={2} id={descriptionId}>
            {revoking ? (
              <Text as="p" size="sm">
                {t("workspaceRevokeHint")}
              </Text>
            ) : (
              <>
                {chosen !== null && (
                  <Text as="p" size="sm">
                    {workspace.harness === "codex" ? t("workspaceCodex") : t.family("workspaceHint_", chosen)}
                  </Text>
                )}
                <Text as="p" size="sm" color="secondary">
                  {t("workspaceScope")}
                </Text>
              </>
            )}
          </VStack>
          <HStack gap={2} justify="end" wrap>
            <Button variant="ghost" label={t("cancel")} onClick={close} />
            {mode !== undefined && (
              <Button
                variant={revoking ? "destructive" : "primary"}
                label={t(confirmLabel(mode))}
                isDisabled={!canConfirm(mode, workspace, disabled)}
                onClick={confirm}
              />
            )}
          </HStack>
        </VStack>
      </Dialog>
    </>
  );
}
