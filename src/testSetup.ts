import { loadMarkdownRenderer } from "./components/markdown/markdownRenderer";

// The page loads Markdown and mathematics with its first message text. A view
// test that renders message text sees it rendered at once, as the page does
// from its second text on.
if (typeof document !== "undefined") await loadMarkdownRenderer();
