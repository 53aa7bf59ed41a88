import { AppShell, Heading, VStack } from "./ui";

/** The application frame; the pages mount inside it. */
export function App() {
  return (
    <AppShell variant="surface" contentPadding={0}>
      <VStack className="login-page" align="center" justify="center" padding={6} grow>
        <Heading level={1}>ORVEK</Heading>
      </VStack>
    </AppShell>
  );
}
