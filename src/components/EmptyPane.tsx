import type { ReactNode } from "react";
import { Heading, Text, VStack } from "../ui";

export interface EmptyPaneProps {
  title: string;
  description?: string;
  /** Actions under the text. */
  children?: ReactNode;
}

/** What a pane shows while it has nothing to show. */
export function EmptyPane({ title, description, children }: EmptyPaneProps) {
  return (
    <VStack as="section" className="empty-pane" padding={5} gap={2} align="center" justify="center">
      <Heading level={3} accessibilityLevel={2}>
        {title}
      </Heading>
      {description && (
        <Text as="p" color="secondary">
          {description}
        </Text>
      )}
      {children}
    </VStack>
  );
}
