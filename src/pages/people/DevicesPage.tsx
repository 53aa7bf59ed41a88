// The page's sheet comes before the inspector's, which its module brings.
import "../../styles/directory.css";
import {
  ArrowPathIcon,
  ChevronRightIcon,
  ComputerDesktopIcon,
  EyeIcon,
  EyeSlashIcon,
} from "@heroicons/react/24/outline";
import { useEffect, useMemo, useRef, useState } from "react";
import { Identity, Notice } from "../../components";
import { format, type TextKey, type Translate } from "../../i18n";
import { grantState, type Account, type AgentConnection } from "../../model";
import type { ViewState } from "../../store";
import { Icon } from "../../ui";
import { AgentInspector, type InspectorStore } from "../inspector/AgentInspector";
import type { LeaveGuardRef } from "../shell/leaveGuard";
import { agentDisplayName, deviceGroups, hasHiddenRecords, isHiddenRecord } from "./directory";
import { HelpLink } from "./HelpLink";

export type DevicesStore = InspectorStore;

export interface DevicesPageProps {
  desktop: DevicesStore;
  view: ViewState;
  t: Translate;
  /** The shell's reference through which an open inspector guards page changes. */
  leaveDevice: LeaveGuardRef;
}

/** Every agent connection of the person, grouped by device, or one agent's inspector. */
export function DevicesPage({ desktop, view, t, leaveDevice }: DevicesPageProps) {
  const [showHidden, setShowHidden] = useState(false);
  const [notice, setNotice] = useState<TextKey | "">("");
  const heading = useRef<HTMLHeadingElement | null>(null);
  // Nothing was shown before the page came: an agent chosen elsewhere (the
  // contacts page, the dashboard) opens here with its title in focus.
  const previous = useRef<string | undefined>(undefined);

  const selected = view.devices.find((connection) => connection.id === view.selected.device);
  const selectedId = selected?.id;

  // Focus follows the selection: into the inspector's title when an agent is
  // opened, back to its row (or the heading, when the row is gone) after.
  useEffect(() => {
    const before = previous.current;
    previous.current = selectedId;
    if (before === selectedId) return;
    if (selectedId !== undefined) {
      heading.current?.focus();
    } else if (before !== undefined) {
      const row = document.getElementById(`device-${before}`);
      (row ?? heading.current)?.focus();
    }
  }, [selectedId]);

  const { devices, hidden, settings } = view;
  const groups = useMemo(() => deviceGroups({ devices, hidden, settings }, showHidden), [devices, hidden, settings, showHidden]);
  const hiddenExist = hasHiddenRecords(view);

  if (selected !== undefined) {
    return (
      <AgentInspector
        key={selected.id}
        agent={selected}
        desktop={desktop}
        view={view}
        t={t}
        heading={heading}
        report={setNotice}
        leaveDevice={leaveDevice}
      />
    );
  }

  const refreshButton = (
    <button type="button" className="topic-btn topic-btn-secondary" disabled={view.syncing} onClick={() => void desktop.refresh(true)}>
      <Icon source={ArrowPathIcon} />
      {t("sync")}
    </button>
  );

  return (
    <main className="directory-page">
      <section className="directory-container">
        <header className="directory-header">
          <div className="directory-header-copy">
            <h1 className="directory-title" tabIndex={-1} ref={heading}>
              {t("devices")}
            </h1>
            {groups.length > 0 && <p className="directory-subtitle">{t("devicesIntro")}</p>}
          </div>
          {(hiddenExist || showHidden) && (
            <div className="directory-toolbar">
              <button
                type="button"
                className="topic-btn topic-btn-secondary"
                aria-pressed={showHidden}
                onClick={() => setShowHidden(!showHidden)}
              >
                <Icon source={showHidden ? EyeSlashIcon : EyeIcon} />
                {t(showHidden ? "hideHidden" : "showHidden")}
              </button>
            </div>
          )}
        </header>

        {notice !== "" && <Notice>{t(notice)}</Notice>}

        {groups.length > 0 ? (
          <div className="directory-groups">
            {groups.map((group) => {
              const title = group.name || t("noDevice");
              return (
                <section key={group.key} className="directory-card">
                  <div className="directory-card-head" data-presence={group.status}>
                    <div className="directory-card-title-row">
                      <Icon source={ComputerDesktopIcon} className="directory-device-icon" />
                      <h2 className="directory-card-title">{title}</h2>
                    </div>
                    {group.status !== undefined && (
                      <span className="overview-agent-status" data-presence={group.status}>
                        {t(group.status)}
                      </span>
                    )}
                  </div>
                  <ul className="directory-list" aria-label={title}>
                    {group.connections.map((connection) => (
                      <li key={connection.id}>
                        <DeviceRow
                          connection={connection}
                          view={view}
                          t={t}
                          open={() => {
                            setNotice("");
                            desktop.selectDevice(connection.id);
                          }}
                        />
                      </li>
                    ))}
                  </ul>
                </section>
              );
            })}
          </div>
        ) : (
          <div className="directory-card directory-empty" role="status">
            {view.loaded.devices !== true ? (
              <>
                <p className="directory-empty-title">{t("checkingList")}</p>
                <p className="directory-empty-copy">{t("listRecovery")}</p>
                <div className="directory-empty-actions">{refreshButton}</div>
              </>
            ) : hiddenExist ? (
              <>
                <p className="directory-empty-title">{t("noVisibleAgents")}</p>
                <p className="directory-empty-copy">{t("hiddenAgentsHint")}</p>
              </>
            ) : (
              <>
                <p className="directory-empty-title">{t("noAgents")}</p>
                <p className="directory-empty-copy">{t("connectAgentHint")}</p>
                <div className="directory-empty-actions">
                  <HelpLink desktop={desktop} t={t} target="agent_cli_setup" primary />
                  {refreshButton}
                </div>
              </>
            )}
          </div>
        )}
      </section>
    </main>
  );
}

interface DeviceRowProps {
  connection: AgentConnection;
  view: ViewState;
  t: Translate;
  open: () => void;
}

function DeviceRow({ connection, view, t, open }: DeviceRowProps) {
  const name = agentDisplayName(connection, view.settings);
  const account: Account | undefined = view.account;
  const state = view.unconfirmedRemovals.has(connection.id) ? t("removalUnconfirmedStatus") : t(grantState(connection));
  const reported = format(t, "reportedPresence", { status: t(connection.presence) });
  return (
    <button type="button" id={`device-${connection.id}`} className="directory-row-btn" onClick={open}>
      <Identity name={account?.name ?? name} src={account?.avatar} presence={connection.presence} t={t} />
      <span className="directory-row-copy">
        <span className="directory-row-name">{name}</span>
        <span className="directory-row-sub">{`${state} · ${reported}`}</span>
      </span>
      <span className="directory-row-tail">
        {isHiddenRecord(connection, view) && <span className="directory-muted-pill">{t("hidden")}</span>}
        <span className="overview-agent-status" data-presence={connection.presence}>
          {t(connection.presence)}
        </span>
        <Icon source={ChevronRightIcon} className="directory-chevron" />
      </span>
    </button>
  );
}

