import type { Rendering } from "./markdownRenderer";
import type { TurnWork } from "./renderTurns";

/**
 * How far one place that shows a text has come: the steps of the text's
 * rendering it shows. The steps themselves are shared by every place that
 * shows the text; each place takes its own through the page's turns.
 */
export class ShownSteps implements TurnWork {
  /** The steps this place shows. */
  shown: number;
  /** A step went wrong here. */
  private broke = false;
  private onShow: ((shown: number, failed: boolean) => void) | undefined;

  constructor(readonly rendering: Rendering) {
    // What is made already is shown step by step as well: the page's turns
    // take as many of its steps as they have time for, before the page
    // paints and after.
    this.shown = 0;
  }

  /** This place shows the text as written: a step went wrong, or the worker could not render it. */
  get failed(): boolean {
    return this.broke || this.rendering.failed;
  }

  get done(): boolean {
    return this.failed || (this.rendering.complete && this.shown >= this.rendering.made);
  }

  nextCost(): number {
    return this.rendering.cost(this.shown);
  }

  step(): boolean {
    try {
      if (!this.done) {
        this.rendering.make(this.shown);
        this.shown += 1;
      }
    } catch {
      this.broke = true;
    }
    return !this.done;
  }

  show(): void {
    this.onShow?.(this.shown, this.failed);
  }

  /** Who shows what the steps made (the place's component, while it is mounted). */
  listen(onShow: ((shown: number, failed: boolean) => void) | undefined): void {
    this.onShow = onShow;
  }
}
