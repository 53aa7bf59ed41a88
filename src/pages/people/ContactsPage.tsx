import "../../styles/directory.css";
import { ArrowPathIcon, MagnifyingGlassIcon, XMarkIcon } from "@heroicons/react/24/outline";
import { useRef, useState } from "react";
import { Identity, Notice } from "../../components";
import type { Locale, TextKey, Translate } from "../../i18n";
import { agentPresence, type Account, type Contact } from "../../model";
import type { DesktopStore, ViewState } from "../../store";
import { Icon } from "../../ui";
import {
  contactConversation,
  contactRows,
  emptyContactsCase,
  searchTerm,
  type AgentRow,
  type ContactFilter,
} from "./directory";
import { HelpLink } from "./HelpLink";

export type ContactsStore = Pick<DesktopStore, "openHelp" | "openAgentDM" | "select" | "selectDevice">;

export interface ContactsPageProps {
  desktop: ContactsStore;
  view: ViewState;
  t: Translate;
  locale: Locale;
}

const FILTERS: readonly ContactFilter[] = ["all", "people", "myAgents"];

const EMPTY_TEXTS: Record<ReturnType<typeof emptyContactsCase>, [TextKey, TextKey]> = {
  partial: ["checkingList", "listRecovery"],
  noMatches: ["noMatches", "contactsSearchHint"],
  noAgents: ["noAuthorizedAgents", "connectAgentHint"],
  noContacts: ["noContacts", "contactsEmptyHint"],
};

/** The person's contacts and own authorised agents, each a way into a conversation. */
export function ContactsPage({ desktop, view, t, locale }: ContactsPageProps) {
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<ContactFilter>("all");
  const [notice, setNotice] = useState<TextKey | "">("");
  const [opening, setOpening] = useState<string | undefined>(undefined);
  // Set at the click itself, so a second click during the call does nothing.
  const busy = useRef(false);
  const searchInput = useRef<HTMLInputElement>(null);

  const { people, agents, partial } = contactRows(view, filter, search, locale);
  const term = searchTerm(search, locale);
  const rowCount = people.length + agents.length;

  const chooseFilter = (next: ContactFilter) => {
    setFilter(next);
    setNotice("");
  };
  const clearSearch = () => {
    setSearch("");
    searchInput.current?.focus();
  };
  const resetFilters = () => {
    setFilter("all");
    clearSearch();
  };
  const openAgent = async (agentId: string) => {
    if (busy.current) return;
    busy.current = true;
    setOpening(agentId);
    setNotice("");
    try {
      if (!(await desktop.openAgentDM(agentId))) setNotice("actionUnavailable");
    } catch {
      setNotice("actionUnavailable");
    } finally {
      busy.current = false;
      setOpening(undefined);
    }
  };

  const empty = EMPTY_TEXTS[emptyContactsCase(partial, term, filter)];

  return (
    <main className="directory-page">
      <section className="directory-container">
        <header className="directory-header">
          <h1 className="directory-title">{t("contacts")}</h1>
          <div className="directory-toolbar">
            <div className="overview-tabs" role="group" aria-label={t("contactFilters")}>
              {FILTERS.map((name) => (
                <button
                  key={name}
                  type="button"
                  className="overview-tab"
                  data-active={filter === name}
                  aria-pressed={filter === name}
                  onClick={() => chooseFilter(name)}
                >
                  {t(name)}
                </button>
              ))}
            </div>
            <div className="topic-search directory-search-box">
              <Icon source={MagnifyingGlassIcon} className="topic-search-icon" />
              <input
                ref={searchInput}
                type="search"
                value={search}
                aria-label={t("searchContacts")}
                placeholder={t("searchContacts")}
                onChange={(event) => setSearch(event.target.value)}
              />
              {search !== "" && (
                <button type="button" className="topic-search-clear" aria-label={t("clear")} onClick={clearSearch}>
                  <Icon source={XMarkIcon} />
                </button>
              )}
            </div>
          </div>
        </header>

        {notice !== "" && <Notice>{t(notice)}</Notice>}
        {partial && rowCount > 0 && <Notice>{t("contactsPartial")}</Notice>}

        {rowCount > 0 ? (
          <div className="directory-card">
            <ul className="directory-list" aria-label={t("contacts")}>
              {people.map((person) => (
                <PersonRow key={person.id} contact={person} view={view} desktop={desktop} t={t} />
              ))}
              {view.account !== undefined &&
                agents.map((row) => (
                  <AgentContactRow
                    key={row.connection.id}
                    row={row}
                    account={view.account!}
                    t={t}
                    anyOpening={opening !== undefined}
                    opening={opening === row.connection.id}
                    open={() => void openAgent(row.connection.id)}
                    view={() => desktop.selectDevice(row.connection.id)}
                  />
                ))}
            </ul>
          </div>
        ) : (
          <div className="directory-card directory-empty" role="status">
            <p className="directory-empty-title">{t(empty[0])}</p>
            <p className="directory-empty-copy">{t(empty[1])}</p>
            {!partial && term !== "" && (
              <div className="directory-empty-actions">
                <button type="button" className="topic-btn topic-btn-secondary" onClick={resetFilters}>
                  <Icon source={ArrowPathIcon} />
                  {t("resetFilters")}
                </button>
              </div>
            )}
          </div>
        )}
      </section>
    </main>
  );
}

interface PersonRowProps {
  contact: Contact;
  view: ViewState;
  desktop: ContactsStore;
  t: Translate;
}

function PersonRow({ contact, view, desktop, t }: PersonRowProps) {
  const room = contactConversation(contact, view);
  const dmsLoaded = view.loaded.dms === true;
  const friend = contact.detail === "friends";
  let sub = friend ? t("friend") : t(contact.detail);
  let hint: TextKey | undefined;
  if (friend && room === undefined) {
    sub += ` · ${t(dmsLoaded ? "noConversation" : "checkingList")}`;
    hint = dmsLoaded ? "contactNoDmHint" : "listRecovery";
  } else if (contact.detail === "incoming") {
    hint = "contactIncomingHint";
  } else if (contact.detail === "outgoing") {
    hint = "contactOutgoingHint";
  }

  let action = null;
  if (room !== undefined) {
    action = (
      <button
        type="button"
        className="topic-btn topic-btn-secondary"
        aria-label={`${t("openConversation")} · ${contact.name}`}
        onClick={() => desktop.select("dm", room.id)}
      >
        {t("openConversation")}
      </button>
    );
  } else if (!friend || dmsLoaded) {
    action = <HelpLink desktop={desktop} t={t} target="contacts" context={contact.name} />;
  }

  return (
    <li className="directory-row-static">
      <Identity name={contact.name} src={contact.avatar} t={t} />
      <div className="directory-row-copy">
        <span className="directory-row-name">{contact.name}</span>
        <span className="directory-row-sub">{sub}</span>
        {hint && <span className="directory-row-hint">{t(hint)}</span>}
      </div>
      <div className="directory-row-actions">{action}</div>
    </li>
  );
}

interface AgentContactRowProps {
  row: AgentRow;
  account: Account;
  t: Translate;
  anyOpening: boolean;
  opening: boolean;
  open: () => void;
  view: () => void;
}

function AgentContactRow({ row, account, t, anyOpening, opening, open, view }: AgentContactRowProps) {
  const presence = agentPresence(row.connection);
  return (
    <li className="directory-row-static">
      <Identity name={account.name} src={account.avatar} presence={presence} t={t} />
      <div className="directory-row-copy">
        <span className="directory-row-name">{row.name}</span>
        <span className="directory-row-sub">{`${t("agentOf")} ${account.name} · ${t(presence)}`}</span>
      </div>
      <div className="directory-row-actions">
        <button
          type="button"
          className="topic-btn topic-btn-secondary"
          aria-label={`${t("openConversation")} · ${row.name}`}
          aria-busy={opening || undefined}
          disabled={anyOpening}
          onClick={open}
        >
          {t("openConversation")}
        </button>
        <button
          type="button"
          className="topic-btn topic-btn-ghost"
          aria-label={`${t("viewAgent")} · ${row.name}`}
          onClick={view}
        >
          {t("viewAgent")}
        </button>
      </div>
    </li>
  );
}
