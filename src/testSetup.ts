import { InProcessWorker } from "./components/markdown/inProcessWorker";
import { loadMarkdownRenderer } from "./components/markdown/markdownRenderer";

// The page loads Markdown and mathematics with its first message text, and
// renders message text in a worker. A view test that renders message text
// sees it rendered once the worker (here, in the test's own thread) has
// answered, as the page does.
if (typeof document !== "undefined") {
  globalThis.Worker ??= class extends InProcessWorker {
    constructor() {
      // The address and options of the page's worker are not needed here.
      super();
    }
  } as unknown as typeof Worker;
  await loadMarkdownRenderer();
}
