import "./styles/index.css";
import "./styles/layers.css";
// The boot page's own rules, so that its first frame is the boot state's.
import "./styles/signin.css";
import { startDesktop } from "./App";

// The entry holds only the style sheet and the store, so it runs at once:
// the session read is on its way while the rest of the page loads. The
// window paints the boot page of index.html first; the application, whose
// modules take a while to run, is loaded after that paint (at once while
// the document is hidden, since a hidden page paints no frame, and after a
// short wait at most, should no frame come).
const root = document.getElementById("root");
if (root) {
  const desktop = startDesktop();
  const painted = new Promise<void>((resolve) => {
    if (document.hidden) return resolve();
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, 100);
  });
  void painted
    .then(() => import("./mountApp"))
    .then(({ mountApp }) => mountApp(root, desktop));
}
