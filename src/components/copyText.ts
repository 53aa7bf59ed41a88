/**
 * Writes a text to the system clipboard: true when it was written, false
 * on any failure (no clipboard, refused permission, a throwing call).
 */
export async function copyText(text: string): Promise<boolean> {
  try {
    const clipboard = globalThis.navigator?.clipboard;
    if (!clipboard) return false;
    await clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
