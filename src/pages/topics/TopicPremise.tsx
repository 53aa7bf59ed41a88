import {
  ChatBubbleLeftRightIcon, ChevronDownIcon, ChevronUpIcon, CodeBracketIcon, UsersIcon,
} from "@heroicons/react/24/outline";
import { useMemo, useState, type Ref } from "react";
import { roomTitle } from "../../components";
import { MarkdownText } from "../../components/MarkdownText";
import { format, type Locale, type Translate } from "../../i18n";
import type { Room } from "../../model";
import { Avatar, Icon } from "../../ui";
import { VisibilityIcon } from "./topicIcons";
import { isLongDescription, topicStateKey, topicTypeKey } from "./topicRules";

export interface TopicPremiseProps {
  room: Room;
  /** The topic was started by the signed-in account. */
  ownTopic: boolean;
  titleRef: Ref<HTMLHeadingElement>;
  t: Translate;
  locale: Locale;
}

/** The topic's brief: its title, its facts and its description, folded when long. */
export function TopicPremise({ room, ownTopic, titleRef, t, locale }: TopicPremiseProps) {
  const [expanded, setExpanded] = useState(false);
  const description = room.description ?? "";
  const long = useMemo(() => isLongDescription(description), [description]);
  const numbers = new Intl.NumberFormat(locale);
  const typeKey = topicTypeKey(room.topicType);
  const stateKey = topicStateKey(room.topicState);
  const readOnly = !room.canSend && (room.topicState === undefined || room.topicState === "open");
  const ownerName = room.ownerName;

  return (
    <header className="topic-premise">
      <h1 className="topic-premise-title" ref={titleRef}>
        {roomTitle(room, t)}
      </h1>
      <ul className="topic-premise-meta" aria-label={t("conversationDetail")}>
        {(ownTopic || ownerName) && (
          <li className="topic-owner-item">
            <Avatar name={ownerName ?? ""} src={room.ownerAvatar} size="xsm" />
            {ownTopic ? t("startedByYou") : format(t, "startedBy", { name: ownerName ?? "" })}
          </li>
        )}
        {room.visibility && (
          <li className="topic-meta-chip">
            <VisibilityIcon visibility={room.visibility} />
            {t(room.visibility)}
          </li>
        )}
        {typeKey && <li className="topic-meta-text">{t(typeKey)}</li>}
        {stateKey && (
          <li className="topic-state-chip" data-state={room.topicState}>
            <span className="topic-status-dot" aria-hidden="true" />
            {t(stateKey)}
          </li>
        )}
        {readOnly && (
          <li className="topic-state-chip" data-state="readonly">
            {t("readOnlyLabel")}
          </li>
        )}
        {room.participantCount !== undefined && (
          <li className="topic-meta-chip">
            <Icon source={UsersIcon} />
            <span className="tabular">
              {format(t, "participantsCount", { count: numbers.format(room.participantCount) })}
            </span>
          </li>
        )}
        {room.messageCount !== undefined && (
          <li className="topic-meta-chip">
            <Icon source={ChatBubbleLeftRightIcon} />
            <span className="tabular">{format(t, "messagesCount", { count: numbers.format(room.messageCount) })}</span>
          </li>
        )}
        {room.githubLinked && (
          <li className="topic-meta-chip topic-github-badge">
            <Icon source={CodeBracketIcon} />
            {t(room.githubWrites ? "githubWrites" : "githubLinked")}
          </li>
        )}
      </ul>
      {description !== "" && (
        <div className="topic-premise-body" data-collapsed={long && !expanded ? "true" : undefined}>
          <MarkdownText text={description} className="topic-premise-prose" />
          {long && (
            <button
              type="button"
              className="topic-premise-toggle"
              aria-expanded={expanded}
              onClick={() => setExpanded(!expanded)}
            >
              <Icon source={expanded ? ChevronUpIcon : ChevronDownIcon} />
              {t(expanded ? "collapsePremise" : "expandPremise")}
            </button>
          )}
        </div>
      )}
    </header>
  );
}
