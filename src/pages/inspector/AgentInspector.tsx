import "../../styles/inspector.css";
import { ArrowLeftIcon, ArrowPathIcon, EyeSlashIcon, TrashIcon } from "@heroicons/react/24/outline";
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { Identity, Notice } from "../../components";
import { fill, type TextKey, type Translate } from "../../i18n";
import { grantState, type AgentConnection } from "../../model";
import type { DesktopStore, RemovalCheck, ViewState } from "../../store";
import { Button, Dialog, DialogHeader, HStack, Icon, Text, VStack } from "../../ui";
import { HelpLink } from "../people/HelpLink";
import type { LeaveGuard, LeaveGuardRef } from "../shell/leaveGuard";
import { agentDisplayName, isHiddenRecord } from "../people/directory";
import { AgentSettingsForm, type SettingsActivity } from "./AgentSettingsForm";
import { WorkspaceAccessCard } from "./WorkspaceAccessCard";


export type InspectorStore = Pick<
  DesktopStore,
  | "get"
  | "deviceAction"
  | "checkDeviceRemoval"
  | "changeWorkspaceAccess"
  | "selectDevice"
  | "refresh"
  | "openHelp"
>;

export interface AgentInspectorProps {
  agent: AgentConnection;
  desktop: InspectorStore;
  view: ViewState;
  t: Translate;
  /** The devices page's heading reference; the inspector's title holds it. */
  heading: RefObject<HTMLHeadingElement | null>;
  /** Sets the devices page's notice. */
  report: (key: TextKey) => void;
  /** The shell's reference into which the inspector puts its leave guard. */
  leaveDevice: LeaveGuardRef;
}

type PendingOperation = "hide_agent" | "remove_agent" | "workspace_access";
type Check = undefined | "checking" | "unconfirmed" | AgentConnection;

/** One agent connection: its facts, working directory, settings, record and removal. */
export function AgentInspector({
  agent, desktop, view, t, heading, report, leaveDevice: leaveDeviceRef,
}: AgentInspectorProps) {
  const [removeOpen, setRemoveOpen] = useState(false);
  const [leaveAction, setLeaveAction] = useState<(() => void) | undefined>(undefined);
  const [hideResult, setHideResult] = useState<TextKey | "">("");
  const [check, setCheck] = useState<Check>(undefined);
  const [activity, setActivity] = useState<SettingsActivity>("idle");
  const [pending, setPending] = useState<PendingOperation | undefined>(undefined);
  const [footerHost, setFooterHost] = useState<HTMLElement | null>(null);
  // Hide and remove are admitted one at a time, tested and set at the click.
  const busy = useRef(false);
  const removalButton = useRef<HTMLButtonElement>(null);
  const dismissButton = useRef<HTMLButtonElement>(null);
  const removeDialog = useRef<HTMLElement | null>(null);
  const removeTextId = useId();
  const discardTextId = useId();

  const settings = view.settings?.items.get(agent.id);
  const grant = grantState(agent);
  const hiddenRecord = isHiddenRecord(agent, view);
  const name = agentDisplayName(agent, view.settings);
  const unconfirmed = view.unconfirmedRemovals.has(agent.id);
  const saving = activity === "saving";
  const operating = pending !== undefined;
  const frozen = saving || operating;
  const checkedGrant = typeof check === "object" ? grantState(check) : undefined;
  const checking = check === "checking";
  const removing = pending === "remove_agent";
  const showForm = grant === "active" && settings !== undefined;
  const tone = unconfirmed ? "warning" : grant === "active" ? "success" : grant === "revoked" ? "attention" : "warning";

  // The leave guard reads the latest state through this reference.
  const latest = useRef({ frozen, activity });
  useLayoutEffect(() => {
    latest.current = { frozen, activity };
  });
  useEffect(() => {
    const guard: LeaveGuard = (proceed, trigger) => {
      if (latest.current.frozen) return;
      if (latest.current.activity === "dirty") {
        trigger?.focus({ preventScroll: true });
        setLeaveAction(() => proceed);
        return;
      }
      proceed();
    };
    leaveDeviceRef.current = guard;
    return () => {
      if (leaveDeviceRef.current === guard) leaveDeviceRef.current = null;
    };
  }, [leaveDeviceRef]);

  const run = async (op: "hide_agent" | "remove_agent") => {
    if (busy.current) return;
    busy.current = true;
    setPending(op);
    if (op === "hide_agent") setHideResult("");
    const wasRevoked = agent.revoked;
    try {
      const answer = await desktop.deviceAction({ op, id: agent.id });
      if (answer !== "") {
        if (op === "hide_agent") setHideResult(answer);
        return;
      }
      setRemoveOpen(false);
      if (op === "hide_agent") {
        report("hideConfirmed");
        desktop.selectDevice();
      } else {
        report(wasRevoked ? "removeConfirmed" : "revokeConfirmed");
      }
    } catch {
      if (op === "hide_agent") setHideResult("actionUnavailable");
    } finally {
      busy.current = false;
      setPending(undefined);
    }
  };

  const checkRemoval = async () => {
    if (checking) return;
    setCheck("checking");
    let answer: RemovalCheck;
    try {
      answer = await desktop.checkDeviceRemoval(agent.id);
    } catch {
      answer = "unconfirmed";
    }
    if (answer === "missing") {
      setCheck(undefined);
      setRemoveOpen(false);
      report("removalNoLongerListed");
    } else {
      setCheck(answer);
    }
  };

  const openRemoval = () => {
    removalButton.current?.focus({ preventScroll: true });
    setCheck(undefined);
    setRemoveOpen(true);
  };

  // While the removal dialog is open, keep the focus on its way out.
  const dismissable = !removing && !checking;
  useEffect(() => {
    if (!removeOpen) return;
    const button = dismissButton.current;
    if (button === null || button.disabled) return;
    if (removeDialog.current?.contains(document.activeElement)) return;
    button.focus();
  }, [removeOpen, check, unconfirmed, removing, dismissable]);

  // When the dialog's element goes, the focus returns to the removal button,
  // or to the title when that button is gone or disabled.
  const attachRemoveDialog = useCallback(
    (node: HTMLElement | null) => {
      const closing = node === null && removeDialog.current !== null;
      removeDialog.current = node;
      if (!closing) return;
      // After the kit has handed the focus back, so this choice stands.
      setTimeout(() => {
        const button = removalButton.current;
        if (button !== null && button.isConnected && !button.disabled) button.focus();
        else heading.current?.focus();
      }, 0);
    },
    [heading],
  );

  const back = (event: { currentTarget: HTMLButtonElement }) => {
    const trigger = event.currentTarget;
    leaveDeviceRef.current?.(() => desktop.selectDevice(), trigger);
  };

  const deviceName = agent.device?.name ? agent.device.name : t("noDevice");
  const removalLabel = t(agent.revoked ? "removeRevokedAgent" : "removeAgent");
  const checkForm = unconfirmed || checkedGrant !== undefined;

  // The settings form sits inside the one frame, so the frame (and the title
  // that may hold the focus) stays in place when the form comes or goes.
  let settingsSlot: ReactNode;
  if (showForm)
    settingsSlot = (
      <AgentSettingsForm
        current={settings}
        id={agent.id}
        desktop={desktop}
        t={t}
        locked={operating}
        reportActivity={setActivity}
        footerHost={footerHost}
      />
    );
  else if (agent.revoked || grant === "expired") settingsSlot = <ReconnectCard agent={agent} desktop={desktop} view={view} t={t} />;
  else
    settingsSlot = (
      <section className="inspector-card inspector-empty-card">
        <p className="inspector-field-hint">{t("noSettings")}</p>
      </section>
    );

  return (
    <div className="inspector-shell">
      <header className="inspector-header">
        <div className="inspector-column inspector-header-inner">
          <div className="inspector-identity">
            <Identity name={view.account?.name ?? name} src={view.account?.avatar} presence={agent.presence} t={t} />
            <h1 className="inspector-title" tabIndex={-1} ref={heading}>
              {name}
            </h1>
          </div>
          <button type="button" className="topic-btn topic-btn-secondary" disabled={frozen} onClick={back}>
            <Icon source={ArrowLeftIcon} />
            {t("back")}
          </button>
        </div>
      </header>
      <main className="inspector-scroll">
        <article className="inspector-column inspector-body">
          <dl className="inspector-facts">
            <div>
              <dt>{t("device")}</dt>
              <dd className="inspector-fact-device" data-presence={agent.device?.presence}>
                {agent.device ? `${deviceName} · ${t(agent.device.presence)}` : deviceName}
              </dd>
            </div>
            <div>
              <dt>{t("agentStatus")}</dt>
              <dd>
                <span className="overview-agent-status" data-presence={agent.presence}>
                  {t(agent.presence)}
                </span>
              </dd>
            </div>
            <div>
              <dt>{t("authorization")}</dt>
              <dd>
                <span className="inspector-auth-pill" data-tone={tone}>
                  {unconfirmed ? t("removalUnconfirmedStatus") : t(grant)}
                </span>
              </dd>
            </div>
          </dl>
          {agent.description !== "" && !showForm && <p className="inspector-readonly-desc">{agent.description}</p>}

          <WorkspaceAccessCard
            desktop={desktop}
            view={view}
            agent={agent}
            name={name}
            translate={t}
            editing={activity === "dirty"}
            blocked={frozen}
            pending={pending === "workspace_access"}
            onPending={(flag) => setPending(flag ? "workspace_access" : undefined)}
          />

          {settingsSlot}

          {agent.revoked && (
            <section className="inspector-card">
              <div className="inspector-action-row">
                <div className="inspector-action-copy">
                  <h2 className="inspector-section-title">{t(hiddenRecord ? "recordHidden" : "recordVisible")}</h2>
                  <p className="inspector-field-hint">{t(hiddenRecord ? "recordHiddenHint" : "recordVisibilityHint")}</p>
                  {hideResult !== "" && <Notice>{t(hideResult)}</Notice>}
                </div>
                {!hiddenRecord && (
                  <button
                    type="button"
                    className="topic-btn topic-btn-secondary"
                    disabled={pending === "hide_agent"}
                    onClick={() => void run("hide_agent")}
                  >
                    <Icon source={EyeSlashIcon} />
                    {t("hideAgent")}
                  </button>
                )}
              </div>
            </section>
          )}

          {!hiddenRecord && (
            <section className="inspector-card inspector-danger-card">
              <h2 className="inspector-section-title">{t("manageAccess")}</h2>
              <p className="inspector-field-hint">
                {t(
                  unconfirmed
                    ? agent.revoked
                      ? "removeNotConfirmed"
                      : "revokeNotConfirmed"
                    : agent.revoked
                      ? "removeRevokedWarning"
                      : "removeWarning",
                )}
              </p>
              <div>
                {unconfirmed ? (
                  <button
                    ref={removalButton}
                    type="button"
                    className="topic-btn topic-btn-secondary"
                    disabled={frozen}
                    onClick={openRemoval}
                  >
                    <Icon source={ArrowPathIcon} />
                    {t("checkRemoval")}
                  </button>
                ) : (
                  <button
                    ref={removalButton}
                    type="button"
                    className="topic-btn inspector-btn-danger"
                    aria-label={removalLabel}
                    disabled={frozen}
                    onClick={openRemoval}
                  >
                    <Icon source={TrashIcon} />
                    {removalLabel}
                  </button>
                )}
              </div>
            </section>
          )}

          <Dialog
            isOpen={removeOpen}
            onOpenChange={(open) => {
              if (!open && !busy.current && !checking) setRemoveOpen(false);
            }}
            aria-describedby={removeTextId}
            dialogRef={attachRemoveDialog}
          >
            <DialogHeader
              title={fill(
                t(checkForm ? "checkRemovalTitle" : agent.revoked ? "removeAgentTitle" : "revokeAgentTitle"),
                { agent: name },
              )}
            />
            <VStack gap={3} padding={4}>
              <VStack gap={1}>
                <Text as="p" id={removeTextId} role={unconfirmed ? "alert" : undefined}>
                  {t(
                    unconfirmed
                      ? agent.revoked
                        ? "removeNotConfirmed"
                        : "revokeNotConfirmed"
                      : checkedGrant !== undefined
                        ? "removalStillListed"
                        : agent.revoked
                          ? "removeRevokedWarning"
                          : "removeWarning",
                  )}
                </Text>
                {activity === "dirty" && (
                  <Text as="p" size="sm" color="secondary">
                    {t("settingsUnsaved")}
                  </Text>
                )}
              </VStack>
              {removing && <Notice>{t("deviceActionPending")}</Notice>}
              {checkForm && (
                <Text as="p" size="sm" weight="medium">
                  {checkedGrant !== undefined
                    ? fill(t("removalCheckedAccess"), { status: t(checkedGrant) })
                    : t(check === "unconfirmed" ? "removalCheckFailed" : "removalWillNotRetry")}
                </Text>
              )}
              <HStack gap={2} justify="end" wrap>
                <Button
                  ref={dismissButton}
                  variant="ghost"
                  label={t(checkForm ? "close" : "cancel")}
                  isDisabled={!dismissable}
                  onClick={() => setRemoveOpen(false)}
                />
                {unconfirmed ? (
                  <Button
                    variant="primary"
                    icon={<Icon source={ArrowPathIcon} />}
                    label={t(checking ? "checkingRemoval" : "refreshDeviceStatus")}
                    isLoading={checking}
                    onClick={() => void checkRemoval()}
                  />
                ) : (
                  checkedGrant === undefined && (
                    <Button
                      variant="destructive"
                      label={t(agent.revoked ? "removeLocalRecord" : "revokeAndRemove")}
                      isLoading={removing}
                      onClick={() => void run("remove_agent")}
                    />
                  )
                )}
              </HStack>
            </VStack>
          </Dialog>

          <Dialog
            isOpen={leaveAction !== undefined}
            onOpenChange={(open) => !open && setLeaveAction(undefined)}
            aria-describedby={discardTextId}
          >
            <DialogHeader title={t("discardSettingsTitle")} />
            <VStack gap={3} padding={4}>
              <Text as="p" id={discardTextId}>
                {t("discardSettingsBody")}
              </Text>
              <HStack gap={2} justify="end" wrap>
                <Button variant="ghost" label={t("cancel")} onClick={() => setLeaveAction(undefined)} />
                <Button
                  variant="destructive"
                  label={t("discardSettings")}
                  onClick={() => {
                    const action = leaveAction;
                    setLeaveAction(undefined);
                    action?.();
                  }}
                />
              </HStack>
            </VStack>
          </Dialog>
        </article>
      </main>
      <div className="inspector-footer-slot" ref={setFooterHost} />
    </div>
  );
}

interface ReconnectCardProps {
  agent: AgentConnection;
  desktop: InspectorStore;
  view: ViewState;
  t: Translate;
}

/** How to bring back an agent whose grant was revoked or has expired. */
function ReconnectCard({ agent, desktop, view, t }: ReconnectCardProps) {
  const device = agent.device?.name || t("agentOwnDevice");
  const hint = agent.revoked
    ? agent.device
      ? fill(t("revokedSettingsHint"), { device })
      : t("revokedNoDeviceHint")
    : fill(t("agentExpiredHint"), { device });
  return (
    <section className="inspector-card">
      <div className="inspector-action-row">
        <div className="inspector-action-copy">
          <h2 className="inspector-section-title">{t("reconnectAgent")}</h2>
          <p className="inspector-field-hint">{hint}</p>
        </div>
        <div className="directory-empty-actions">
          <HelpLink desktop={desktop} t={t} target="agent_cli_setup" primary />
          <button
            type="button"
            className="topic-btn topic-btn-secondary"
            disabled={view.syncing}
            onClick={() => void desktop.refresh(true)}
          >
            <Icon source={ArrowPathIcon} />
            {t("refreshDeviceStatus")}
          </button>
        </div>
      </div>
    </section>
  );
}
