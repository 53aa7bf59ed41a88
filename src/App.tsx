export { AppRoot } from "./pages/shell/AppRoot";
export { startDesktop } from "./pages/shell/startDesktop";
