import { BellIcon } from "@heroicons/react/24/outline";
import type { Translate } from "../i18n";
import { HStack, Icon, Text } from "../ui";
import { countLabel } from "./countLabel";

export interface UnreadBadgeProps {
  count: number;
  t: Translate;
}

/** The number of unread messages, with a bell; nothing when there are none. */
export function UnreadBadge({ count, t }: UnreadBadgeProps) {
  if (!(count > 0)) return null;
  const name = `${count} ${t("unread")}`;
  return (
    <HStack as="span" className="unread" gap={1} align="center" role="img" label={name}>
      <Icon source={BellIcon} title={name} />
      <Text size="xsm" color="inherit">
        {countLabel(count)}
      </Text>
    </HStack>
  );
}
