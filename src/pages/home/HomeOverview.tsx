// The dashboard: where to pick up, the model in effect, recent rooms, the
// person's agents and account. A view of the store; it keeps only its feed
// filter and whether the model dialog is open.

import "../../styles/dashboard.css";
import { ChatBubbleLeftRightIcon, ChevronRightIcon, RectangleStackIcon } from "@heroicons/react/24/outline";
import { useMemo, useState, type ReactNode } from "react";
import { countLabel } from "../../components";
import { format, type Translate } from "../../i18n";
import type { PageProps } from "../pageProps";
import type { DesktopStore, ViewState } from "../../store";
import { Dialog, DialogHeader, Icon, Layout, LayoutContent } from "../../ui";
import { ModelConfiguration } from "../localModel";
import { AccountPanel } from "./AccountPanel";
import { AgentsPanel } from "./AgentsPanel";
import { FeedPanel } from "./FeedPanel";
import { ModelSetupBanner } from "./ModelSetupBanner";
import { ModelSummaryCell } from "./ModelSummaryCell";
import { agentOverview, roomOverview, type AgentOverview, type FeedFilter, type RoomOverview } from "./overviewRules";

interface Counts {
  overview: RoomOverview;
  anyLoaded: boolean;
  formatCount: (value: number) => string;
  t: Translate;
}

function Header({ desktop, view, agents, overview, formatCount, t }: { desktop: DesktopStore; view: ViewState; agents: AgentOverview } & Omit<Counts, "anyLoaded">) {
  let subtitle: string;
  if (!view.loaded.devices) subtitle = t("dashboardIntro");
  else if (agents.agents.length === 0) subtitle = t("noAuthorizedAgents");
  else subtitle = format(t, "dashboardAgentSummary", {
      online: formatCount(agents.counts.online),
      total: formatCount(agents.agents.length),
    });
  const target = overview.resumeTarget;
  return (
    <header className="overview-header">
      <div className="overview-header-copy">
        <h1 className="overview-title">{t("home")}</h1>
        <p className="overview-subtitle">{subtitle}</p>
      </div>
      <div className="overview-header-actions">
        {target ? (
          <button type="button" className="topic-btn topic-btn-primary" onClick={() => desktop.select(target.kind, target.id)}>
            {t("overviewResumeUnread")}
            <Icon source={ChevronRightIcon} />
          </button>
        ) : (
          <button type="button" className="topic-btn topic-btn-primary" onClick={() => desktop.navigate("topics")}>
            <Icon source={RectangleStackIcon} />
            {t("viewTopics")}
          </button>
        )}
      </div>
    </header>
  );
}

function SummaryCell({ label, mark, value, sub, onClick }: { label: string; mark: ReactNode; value: string; sub: string; onClick: () => void }) {
  return (
    <button type="button" className="overview-summary-cell" onClick={onClick}>
      <span className="overview-summary-head">
        <span className="overview-summary-label">{label}</span>
        {mark}
      </span>
      <span className="overview-summary-main">
        <span className="overview-summary-value tabular">{value}</span>
        <span className="overview-summary-sub">{sub}</span>
      </span>
    </button>
  );
}

function SummaryStrip({ desktop, view, overview, anyLoaded, formatCount, t, onOpenModel }: Counts & { desktop: DesktopStore; view: ViewState; onOpenModel: () => void }) {
  const { unreadRooms, unreadTotal, resumeTarget, firstUnreadDm, topics, dms } = overview;
  const unreadTone = !anyLoaded ? "neutral" : unreadTotal > 0 ? "attention" : "success";
  let unreadLine = t("checkingList");
  if (anyLoaded) {
    unreadLine = unreadRooms.length > 0
      ? format(t, "overviewUnreadRooms", { count: formatCount(unreadRooms.length) })
      : t("overviewAllCaughtUp");
  }
  let topicLine = t("checkingList");
  if (view.loaded.topics) {
    topicLine = topics.length > 0 ? format(t, "overviewOpenCount", { open: formatCount(overview.openTopicCount) }) : t("emptyTopics");
  }
  let dmLine = t("checkingList");
  if (view.loaded.dms) {
    if (overview.unreadDmCount > 0) dmLine = `${formatCount(overview.unreadDmCount)} ${t("unread")}`;
    else dmLine = t(dms.length > 0 ? "overviewAllCaughtUp" : "emptyDMs");
  }
  return (
    <section className="overview-summary-strip" aria-label={t("home")}>
      <SummaryCell
        label={t("overviewUnread")}
        mark={<span className="overview-summary-dot" data-tone={unreadTone} />}
        value={anyLoaded ? countLabel(unreadTotal, formatCount) : "—"}
        sub={unreadLine}
        onClick={() => (resumeTarget ? desktop.select(resumeTarget.kind, resumeTarget.id) : desktop.navigate("topics"))}
      />
      <SummaryCell
        label={t("overviewTopics")}
        mark={<Icon source={RectangleStackIcon} className="overview-summary-icon" />}
        value={view.loaded.topics ? formatCount(topics.length) : "—"}
        sub={topicLine}
        onClick={() => desktop.navigate("topics")}
      />
      <SummaryCell
        label={t("dms")}
        mark={<Icon source={ChatBubbleLeftRightIcon} className="overview-summary-icon" />}
        value={view.loaded.dms ? formatCount(dms.length) : "—"}
        sub={dmLine}
        onClick={() => (firstUnreadDm ? desktop.select("dm", firstUnreadDm.id) : desktop.navigate("dms"))}
      />
      <ModelSummaryCell desktop={desktop} view={view} t={t} onOpen={onOpenModel} />
    </section>
  );
}

export function HomeOverview({ desktop, view, t, locale, chooseLocale }: PageProps) {
  const [filter, setFilter] = useState<FeedFilter>("all");
  const [dialogOpen, setDialogOpen] = useState(false);
  const formatCount = useMemo(() => {
    const numbers = new Intl.NumberFormat(locale);
    return (value: number) => numbers.format(value);
  }, [locale]);
  const overview = useMemo(
    () => roomOverview({ topics: view.topics, dms: view.dms, denied: view.denied }),
    [view.topics, view.dms, view.denied],
  );
  const agents = useMemo(
    () => agentOverview(view.devices, view.settings?.items, locale),
    [view.devices, view.settings, locale],
  );
  const anyLoaded = Boolean(view.loaded.topics || view.loaded.dms);
  const openModel = () => setDialogOpen(true);
  // A pending model operation keeps the dialog open until it settles.
  const changeDialog = (open: boolean) => {
    if (open || desktop.get().localModel.pending === undefined) setDialogOpen(open);
  };

  return (
    <main className="overview-page">
      <section className="overview-container">
        <Header desktop={desktop} view={view} agents={agents} overview={overview} formatCount={formatCount} t={t} />
        <ModelSetupBanner view={view} t={t} onOpen={openModel} />
        <SummaryStrip
          desktop={desktop}
          view={view}
          overview={overview}
          anyLoaded={anyLoaded}
          formatCount={formatCount}
          t={t}
          onOpenModel={openModel}
        />
        <Dialog isOpen={dialogOpen} onOpenChange={changeDialog} purpose="form" width={560}>
          <Layout
            header={<DialogHeader title={t("localModel")} onOpenChange={changeDialog} />}
            content={
              <LayoutContent padding={4}>
                {dialogOpen && <ModelConfiguration desktop={desktop} view={view} t={t} />}
              </LayoutContent>
            }
          />
        </Dialog>
        <div className="overview-grid">
          <FeedPanel
            desktop={desktop}
            overview={overview}
            anyLoaded={anyLoaded}
            filter={filter}
            onFilter={setFilter}
            t={t}
            locale={locale}
            formatCount={formatCount}
          />
          <aside className="overview-side">
            <AgentsPanel
              desktop={desktop}
              agents={agents}
              loaded={Boolean(view.loaded.devices)}
              t={t}
              formatCount={formatCount}
            />
            <AccountPanel desktop={desktop} view={view} t={t} locale={locale} chooseLocale={chooseLocale} />
          </aside>
        </div>
      </section>
    </main>
  );
}
