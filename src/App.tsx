export { AppRoot } from "./pages/shell/AppRoot";
