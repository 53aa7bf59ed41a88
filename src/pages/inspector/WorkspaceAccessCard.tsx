import { ArrowPathIcon, DocumentDuplicateIcon } from "@heroicons/react/24/outline";
import { useRef, useState } from "react";
import { copyText, Notice } from "../../components";
import type { Translate } from "../../i18n";
import { verifiedWorkspace, type AgentConnection, type AgentWorkspace, type WorkspaceAccess } from "../../model";
import type { DesktopStore, ViewState } from "../../store";
import { Button, HStack, Icon, Text, VStack } from "../../ui";
import { WorkspaceAccessDialog } from "./WorkspaceAccessDialog";
import { workspaceCardState, type WorkspaceResult } from "./workspaceCard";

export type WorkspaceStore = Pick<DesktopStore, "get" | "changeWorkspaceAccess" | "refresh">;

export interface WorkspaceAccessCardProps {
  desktop: WorkspaceStore;
  view: ViewState;
  agent: AgentConnection;
  /** The agent's display name. */
  name: string;
  translate: Translate;
  /** The settings form holds unsaved edits. */
  editing: boolean;
  /** The settings save or another inspector operation is running. */
  blocked: boolean;
  /** This card's access change is the pending inspector operation. */
  pending: boolean;
  onPending: (pending: boolean) => void;
}

function sameRecord(a: AgentWorkspace | undefined, b: AgentWorkspace): boolean {
  return (
    a !== undefined &&
    a.alias === b.alias &&
    a.deviceId === b.deviceId &&
    a.path === b.path &&
    a.mode === b.mode &&
    a.access === b.access &&
    a.harness === b.harness &&
    a.revision === b.revision &&
    a.available === b.available &&
    a.capability === b.capability
  );
}

function harnessName(harness: AgentWorkspace["harness"]): string {
  return harness === "brask" ? "Brask" : "Codex";
}

/** The agent's working directory on this device and its file access. */
export function WorkspaceAccessCard({
  desktop, view, agent, name, translate: t, editing, blocked, pending, onPending,
}: WorkspaceAccessCardProps) {
  const [last, setLast] = useState<WorkspaceResult | undefined>(undefined);
  const changing = useRef(false);
  const card = workspaceCardState(view, agent, editing, last);
  const workspace = card.workspace;

  // The record as the store holds it now, while this agent is still shown.
  const currentRecord = (): AgentWorkspace | undefined => {
    const now = desktop.get();
    if (now.page !== "devices" || now.selected.device !== agent.id) return undefined;
    const connection = now.devices.find((listed) => listed.id === agent.id);
    return connection === undefined ? undefined : verifiedWorkspace(now, connection);
  };

  const copy = async (record: AgentWorkspace) => {
    if (!sameRecord(currentRecord(), record)) return;
    const copied = await copyText(record.path);
    if (sameRecord(currentRecord(), record)) setLast({ key: copied ? "copied" : "copyFailed", revision: record.revision });
  };

  const change = async (level: WorkspaceAccess) => {
    if (workspace === undefined || blocked || card.status !== "" || changing.current) return;
    changing.current = true;
    onPending(true);
    setLast(undefined);
    try {
      const answer = await desktop.changeWorkspaceAccess(agent.id, workspace, level);
      const after = currentRecord();
      if (answer === "" && after !== undefined && after.access === level) {
        setLast({ key: level === "read-only" ? "workspaceRevoked" : "workspaceSaved", revision: after.revision });
      } else {
        setLast({ key: answer === "" ? "workspaceUnconfirmed" : answer });
      }
    } catch {
      setLast({ key: "workspaceUnconfirmed" });
    } finally {
      changing.current = false;
      onPending(false);
    }
  };

  const configured = card.capability !== "" || card.status === "workspaceOffline";
  // While the settings form holds edits, the note asking to finish them
  // stands where the change buttons stand: the two keep one place, so the
  // first edit of the settings below moves nothing.
  const waitingForSettings = card.status === "workspaceFinishSettings";
  const offersChange = card.manageable && (card.status === "" || waitingForSettings);
  return (
    <VStack as="section" padding={4} gap={2} className="inspector-card inspector-workpath" label={t("localWorkspace")}>
      <HStack gap={2} wrap align="baseline" justify="between">
        <h2 className="inspector-section-title">{t("localWorkspace")}</h2>
        {workspace !== undefined && (
          <Text size="sm" color="secondary">
            {`${t(workspace.mode === "project" ? "workspaceProject" : "workspaceStandalone")} · ${harnessName(workspace.harness)}`}
          </Text>
        )}
      </HStack>
      {workspace !== undefined && (
        <>
          <div className="workspace-path">
            <code dir="ltr">{workspace.path}</code>
            <Button
              size="sm"
              variant="ghost"
              icon={<Icon source={DocumentDuplicateIcon} />}
              label={t("copyWorkspacePath")}
              onClick={() => void copy(workspace)}
            />
          </div>
          {card.capability !== "" && (
            <Text as="p" size="sm" color="secondary">
              {t(card.capability)}
            </Text>
          )}
          <HStack gap={2} wrap align="center" justify="between">
            <Text as="p" size="sm" weight="medium">
              {`${t(configured ? "workspaceConfigured" : "workspaceAccess")}: ${
                workspace.access === "read-only" ? t("workspaceNotGranted") : t.family("workspace_", workspace.access)
              }`}
            </Text>
            {offersChange && (
              <div className="workspace-change-slot">
                <div aria-hidden={waitingForSettings || undefined} inert={waitingForSettings}>
                  <WorkspaceAccessDialog
                    key={`${workspace.alias}|${workspace.deviceId}|${workspace.path}|${workspace.mode}|${workspace.access}|${workspace.harness}|${workspace.revision}|${workspace.available}|${workspace.capability}`}
                    workspace={workspace}
                    choices={card.choices}
                    name={name}
                    translate={t}
                    disabled={blocked || waitingForSettings}
                    change={(level) => void change(level)}
                  />
                </div>
                <Text as="p" size="sm" color="secondary" aria-hidden={!waitingForSettings || undefined}>
                  {t("workspaceFinishSettings")}
                </Text>
              </div>
            )}
          </HStack>
          {card.capability === "" && workspace.access === "workspace-full" && (
            <Text as="p" size="sm" color="secondary">
              {t("workspaceHint_workspace-full")}
            </Text>
          )}
          {card.manageable && (
            <Text as="p" size="sm" color="secondary">
              {t("workspaceScope")}
            </Text>
          )}
        </>
      )}
      {card.status !== "" && !waitingForSettings && (
        <Text as="p" size="sm" color="secondary">
          {t(card.status)}
        </Text>
      )}
      <Notice>{pending ? t("deviceActionPending") : card.result !== undefined ? t(card.result) : ""}</Notice>
      {card.refreshOffered && (
        <div>
          <Button
            size="sm"
            icon={<Icon source={ArrowPathIcon} />}
            label={t("refreshDeviceStatus")}
            isDisabled={blocked || view.syncing}
            onClick={() => {
              setLast(undefined);
              void desktop.refresh(true);
            }}
          />
        </div>
      )}
    </VStack>
  );
}
