// The rendering worker: it parses and typesets message texts off the page's
// thread, one at a time, and answers each with its finished tree
// (renderMessage). The page ends it when a text takes too long
// (renderQueue).

import { answerRequest, type RenderAnswer, type RenderRequest } from "./renderMessage";

interface WorkerScope {
  onmessage: ((event: MessageEvent<RenderRequest>) => void) | null;
  postMessage(answer: RenderAnswer): void;
}

const scope = self as unknown as WorkerScope;
scope.onmessage = (event) => scope.postMessage(answerRequest(event.data));
scope.postMessage({ ready: true });
