import { ChevronRightIcon, ComputerDesktopIcon, ExclamationTriangleIcon } from "@heroicons/react/24/outline";
import { Identity } from "../../components";
import { format, type TextKey, type Translate } from "../../i18n";
import type { Presence } from "../../model";
import type { DesktopStore } from "../../store";
import { Icon } from "../../ui";
import { AGENT_LIMIT, type AgentOverview } from "./overviewRules";

const PRESENCE_LABELS: Readonly<Record<Presence, TextKey>> = {
  online: "online",
  offline: "offline",
  unknown: "presenceNotReported",
};
const PRESENCES: readonly Presence[] = ["online", "offline", "unknown"];

export interface AgentsPanelProps {
  desktop: DesktopStore;
  agents: AgentOverview;
  loaded: boolean;
  t: Translate;
  formatCount: (value: number) => string;
}

/** The person's authorised agents: presence counts, an offline alert and the first five. */
export function AgentsPanel({ desktop, agents, loaded, t, formatCount }: AgentsPanelProps) {
  const { counts, firstOffline } = agents;
  const listed = agents.agents.slice(0, AGENT_LIMIT);
  const more = agents.agents.length - listed.length;
  const openDevices = () => desktop.navigate("devices");

  return (
    <section className="overview-panel">
      <div className="overview-panel-head">
        <h2 className="overview-panel-title">{t("authorizedAgents")}</h2>
        <button type="button" className="topic-btn topic-btn-ghost" onClick={openDevices}>
          <Icon source={ComputerDesktopIcon} />
          {t("overviewManageDevices")}
        </button>
      </div>
      <div className="overview-signal-bar" role="group" aria-label={t("agentStatus")}>
        {PRESENCES.map((presence) => (
          <span key={presence} className="overview-signal-cell" data-presence={counts[presence] > 0 ? presence : undefined}>
            <span className="overview-signal-num tabular">{loaded ? formatCount(counts[presence]) : "—"}</span>
            <span className="overview-signal-label">{t(PRESENCE_LABELS[presence])}</span>
          </span>
        ))}
      </div>
      {firstOffline && (
        <button
          type="button"
          className="overview-offline-alert"
          onClick={() => desktop.selectDevice(firstOffline.connection.id)}
        >
          <Icon source={ExclamationTriangleIcon} />
          <span className="overview-offline-copy">
            {t("reviewOfflineAgent")} <strong>{firstOffline.name}</strong>
          </span>
          <Icon source={ChevronRightIcon} className="overview-row-chevron" />
        </button>
      )}
      {!loaded && <p className="overview-panel-note">{t("listRecovery")}</p>}
      {agents.agents.length === 0 ? (
        <section className="overview-empty overview-empty-compact">
          <h3 className="overview-empty-title">{t("noAuthorizedAgents")}</h3>
          <p className="topic-muted">{t("connectAgentHint")}</p>
          <button type="button" className="topic-btn topic-btn-secondary" onClick={openDevices}>
            {t("viewDevices")}
          </button>
        </section>
      ) : (
        <>
          <ul className="overview-agent-list">
            {listed.map((agent) => (
              <li key={agent.connection.id}>
                <button
                  type="button"
                  className="overview-agent-row"
                  onClick={() => desktop.selectDevice(agent.connection.id)}
                >
                  <Identity name={agent.name} presence={agent.presence} t={t} />
                  <span className="overview-agent-copy">
                    <span className="overview-agent-name">{agent.name}</span>
                    <span className="overview-agent-device">{agent.connection.device?.name || t("noDevice")}</span>
                  </span>
                  <span className="overview-agent-status" data-presence={agent.presence}>
                    {t(PRESENCE_LABELS[agent.presence])}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          {more > 0 && (
            <button type="button" className="overview-more-btn" onClick={openDevices}>
              {format(t, "overviewMoreAgents", { count: formatCount(more) })}
              <Icon source={ChevronRightIcon} className="overview-row-chevron" />
            </button>
          )}
          {counts.unknown > 0 && <p className="overview-panel-note">{t("agentPresenceHelp")}</p>}
        </>
      )}
    </section>
  );
}
