// The rendering worker in the tests' own thread: it answers as the page's
// worker does, each answer in a later microtask, through `render` (the
// worker's own, or a stand-in). It cannot be stopped halfway, so a render
// that is to outlast its deadline never answers at all.

import { answerRequest, type RenderAnswer, type RenderRequest } from "./renderMessage";
import type { RenderWorker } from "./renderQueue";

export class InProcessWorker implements RenderWorker {
  onmessage: ((event: MessageEvent<RenderAnswer>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;

  constructor(private readonly render: (request: RenderRequest) => RenderAnswer | undefined = answerRequest) {
    this.send({ ready: true });
  }

  postMessage(request: RenderRequest): void {
    void Promise.resolve().then(() => {
      const answer = this.render(request);
      if (answer !== undefined) this.send(answer);
    });
  }

  terminate(): void {
    this.terminated = true;
  }

  private send(answer: RenderAnswer): void {
    void Promise.resolve().then(() => {
      if (!this.terminated) this.onmessage?.({ data: answer } as MessageEvent<RenderAnswer>);
    });
  }
}
